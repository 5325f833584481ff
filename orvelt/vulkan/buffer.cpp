/*
 * Creates Vulkan buffers that each own one allocation bound at offset 0, and moves bytes into
 * them. createBuffer and createStagingBuffer both go through createBoundBuffer. It makes the
 * handle, looks up the memory requirements, lets a chooser pick a memory type and binds it, and
 * undoes all of this if a step throws. setData writes through the mapping when it can. Otherwise
 * it fills a host-visible staging buffer with the same call and has copy move the bytes on the GPU
 * before returning.
 */
#include "orvelt/vulkan/buffer.hpp"

#include <algorithm>
#include <cstring>

#include "orvelt/support/errors.hpp"
#include "orvelt/support/logging.hpp"
#include "orvelt/support/textform.hpp"
#include "orvelt/vulkan/commandbuffer.hpp"
#include "orvelt/vulkan/results.hpp"

namespace orvelt {

namespace {

bool hasUsage(const std::vector<VkBufferUsageFlagBits>& usage, VkBufferUsageFlagBits bit) {
    return std::find(usage.begin(), usage.end(), bit) != usage.end();
}

Buffer createUnboundBuffer(const Device& device, uint64_t size,
                           const std::vector<VkBufferUsageFlagBits>& usage,
                           bool requireMappable) {
    ORVELT_ASSERT(valid(device.vk), "buffer(68, 10)", "device.vk.valid");
    ORVELT_ASSERT(size > 0, "buffer(69, 10)", "size > 0");
    Buffer result;
    result.device = device;
    result.size = size;
    result.usage = usage;
    // Buffers that may end up in unmappable memory are written by a staged copy.
    if (!requireMappable) result.usage.push_back(VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    VkBufferCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO,
        .pNext = nullptr,
        .flags = 0,
        .size = size,
        .usage = toBits(result.usage),
        .sharingMode = VK_SHARING_MODE_EXCLUSIVE,
        .queueFamilyIndexCount = 0,
        .pQueueFamilyIndices = nullptr,
    };
    checkResult(vkCreateBuffer(device.vk, &info, nullptr, &result.vk), "vkCreateBuffer");
    return result;
}

// Allocates exactly req.size bytes of `type` and binds them at offset 0, so the whole allocation
// belongs to this buffer. The memory is recorded on the buffer before binding, so a later failure
// can still free it.
void bindMemory(Buffer& buffer, const MemoryRequirements& req, const MemoryType& type) {
    ORVELT_LOG(Level::Debug, "Allocating memory for buffer: " + toString(buffer.size) +
                                 " bytes of type " + toString(type));
    buffer.setMemory(allocate(buffer.device, req.size, type));
    vkBindBufferMemory(buffer.device.vk, buffer.vk, buffer.memory().vk, 0);
}

// A new buffer with memory of the type `choose` picks from the allowed ones; nothing is
// left behind when that fails.
template <class Choose>
Buffer createBoundBuffer(const Device& device, uint64_t size,
                         const std::vector<VkBufferUsageFlagBits>& usage, bool requireMappable,
                         Choose choose) {
    Buffer result = createUnboundBuffer(device, size, usage, requireMappable);
    try {
        MemoryRequirements req = requirements(result);
        bindMemory(result, req, choose(req.memoryTypes));
    } catch (...) {
        // Memory is freed only if setMemory already ran. A throw from requirements or from choose
        // leaves only the handle to destroy.
        if (result.memoryAllocated) free(result.memory());
        vkDestroyBuffer(device.vk, result.vk, nullptr);
        throw;
    }
    return result;
}

}  // namespace

std::vector<MemoryType> allowedMemoryTypes(const MemoryProperties& properties,
                                           uint32_t memoryTypeBits) {
    std::vector<MemoryType> result;
    // Bit i of memoryTypeBits selects type i, and only 32 bits exist. For example, bits 0b101 with
    // four types give types 0 and 2.
    for (uint32_t i = 0; i < 32 && i < properties.types.size(); ++i) {
        if (memoryTypeBits & (1u << i)) result.push_back(properties.types[i]);
    }
    return result;
}

MemoryRequirements memoryRequirements(const Device& device, const VkMemoryRequirements& req) {
    return {
        .size = req.size,
        .alignment = req.alignment,
        .memoryTypes = allowedMemoryTypes(getMemoryProperties(device.physicalDevice.vk),
                                          req.memoryTypeBits),
    };
}

Buffer createBuffer(const Device& device, uint64_t size,
                    const std::vector<VkBufferUsageFlagBits>& usage, bool requireMappable,
                    bool preferVRAM, bool preferAutoFlush) {
    return createBoundBuffer(device, size, usage, requireMappable,
                             [&](const std::vector<MemoryType>& types) {
                                 return selectBestMemoryType(types, requireMappable, preferVRAM,
                                                             preferAutoFlush);
                             });
}

// Filters to host-visible types before choosing, so the staging buffer can always be mapped. The
// choice then asks for mappable, auto-flushing memory without preferring VRAM.
MemoryType selectStagingMemoryType(const std::vector<MemoryType>& types) {
    std::vector<MemoryType> mappable;
    for (const MemoryType& type : types) {
        if (hasFlag(type, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT)) mappable.push_back(type);
    }
    if (mappable.empty()) throw Exception("No host-visible memory for a staging buffer");
    return selectBestMemoryType(mappable, true, false, true);
}

Buffer createStagingBuffer(const Device& device, uint64_t size) {
    return createBoundBuffer(device, size, {VK_BUFFER_USAGE_TRANSFER_SRC_BIT}, true,
                             selectStagingMemoryType);
}

MemoryRequirements requirements(const Buffer& buffer) {
    ORVELT_ASSERT(valid(buffer.vk), "buffer(32, 10)", "buffer.vk.valid");
    ORVELT_ASSERT(valid(buffer.device.vk), "buffer(33, 10)", "buffer.device.vk.valid");
    VkMemoryRequirements req{};
    vkGetBufferMemoryRequirements(buffer.device.vk, buffer.vk, &req);
    return memoryRequirements(buffer.device, req);
}

// Binds memory to a buffer that has none yet, choosing the type the same way createBuffer does. A
// buffer that already has memory fails the assertion.
void allocateMemory(Buffer& buffer, bool requireMappable, bool preferVRAM, bool preferAutoFlush) {
    ORVELT_ASSERT(valid(buffer.device.vk), "buffer(44, 10)", "buffer.device.vk.valid");
    ORVELT_ASSERT(!buffer.memoryAllocated, "buffer(45, 10)", "buffer.memoryAllocated == false");
    MemoryRequirements req = requirements(buffer);
    MemoryType type =
        selectBestMemoryType(req.memoryTypes, requireMappable, preferVRAM, preferAutoFlush);
    bindMemory(buffer, req, type);
}

// Copies all of src, from its offset 0, into dst at dstOffset, and returns only once the queue is
// idle, so dst holds the data afterwards. Both buffers must share a device and carry the matching
// transfer bits. For example, dst.size 256 with dstOffset 200 leaves 56 bytes, so a 64-byte src
// fails the check.
void copy(const Buffer& src, const Buffer& dst, uint64_t dstOffset) {
    ORVELT_ASSERT(valid(src.device.vk), "buffer(94, 10)", "src.device.vk.valid");
    ORVELT_ASSERT(valid(dst.device.vk), "buffer(95, 10)", "dst.device.vk.valid");
    ORVELT_ASSERT(src.device == dst.device, "buffer(96, 10)", "src.device == dst.device");
    // An offset beyond the end must not wrap the space left around to a huge value.
    ORVELT_ASSERT(dstOffset <= dst.size && src.size <= dst.size - dstOffset, "buffer(97, 10)",
                  "src.size <= dst.size - dstOffset");
    ORVELT_ASSERT(hasUsage(src.usage, VK_BUFFER_USAGE_TRANSFER_SRC_BIT), "buffer(98, 10)",
                  "VK_BUFFER_USAGE_TRANSFER_SRC_BIT in src.usage");
    ORVELT_ASSERT(hasUsage(dst.usage, VK_BUFFER_USAGE_TRANSFER_DST_BIT), "buffer(99, 10)",
                  "VK_BUFFER_USAGE_TRANSFER_DST_BIT in dst.usage");
    runOneTimeCommands(
        src.device, true,
        [&](VkCommandBuffer commandBuffer) {
            VkBufferCopy region{.srcOffset = 0, .dstOffset = dstOffset, .size = src.size};
            vkCmdCopyBuffer(commandBuffer, src.vk, dst.vk, 1, &region);
        },
        "src.device.vk.valid");
}

// memory.data is the persistent mapping, so a mappable write is a plain memcpy at the offset. For
// example, size 16 at offset 250 in a 256-byte buffer fails the check, since 250 > 240.
void setData(Buffer& dst, const void* src, uint64_t size, uint64_t bufferOffset) {
    // Written so that a huge offset cannot wrap the end around to a small value.
    ORVELT_ASSERT(size <= dst.size && bufferOffset <= dst.size - size, "buffer(116, 10)",
                  "bufferOffset + size <= dst.size");
    DeviceMemory& memory = dst.memory();
    if (memory.canMap) {
        std::memcpy(static_cast<char*>(memory.data) + bufferOffset, src, size);
        // Non-coherent memory is flushed in full rather than just the written range, so the GPU
        // sees the write.
        if (memory.needsFlushing) flush(memory, 0, VK_WHOLE_SIZE);
        return;
    }
    // The staging buffer is sized to the data alone. Because its memory is host-visible, the
    // recursive call writes it at offset 0 through its mapping, and copy then places it at
    // bufferOffset.
    Buffer staging = createStagingBuffer(dst.device, size);
    try {
        setData(staging, src, size, 0);
        copy(staging, dst, bufferOffset);
    } catch (...) {
        // The staging buffer is destroyed on both paths. This is allowed because the GPU copy has
        // finished by the time copy returns.
        destroy(staging);
        throw;
    }
    destroy(staging);
}

void destroy(Buffer& buffer) {
    ORVELT_ASSERT(valid(buffer.device.vk), "buffer(106, 10)", "buffer.device.vk.valid");
    ORVELT_ASSERT(valid(buffer.vk), "buffer(107, 10)", "buffer.vk.valid");
    vkDestroyBuffer(buffer.device.vk, buffer.vk, nullptr);
    buffer.releaseMemory("buffer(110, 12)", "buffer.memory.vk.valid");
    reset(buffer.vk);
}

std::string toString(const Buffer& buffer) {
    return "Buffer(vk: " + toString(buffer.vk) + ", size: " + toString(buffer.size) +
           ", usage: " + toString(buffer.usage) + ")";
}

}  // namespace orvelt
