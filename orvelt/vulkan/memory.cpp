/*
 * Reads the device's memory heaps and memory types, picks a type by score, allocates dedicated
 * memory, and flushes and frees it. The usual path is getMemoryProperties, then
 * selectBestMemoryType on its types, then allocate, which maps host-visible memory in full. flush
 * applies only to non-coherent memory, and free releases it. Property flags are kept as lists of
 * single bits, so hasFlag is a search through that list.
 */
#include "orvelt/vulkan/memory.hpp"

#include <algorithm>

#include "orvelt/support/errors.hpp"
#include "orvelt/support/textform.hpp"
#include "orvelt/vulkan/results.hpp"

namespace orvelt {

// Linear search through the decoded single-bit list.
bool hasFlag(const MemoryType& type, VkMemoryPropertyFlagBits flag) {
    return std::find(type.flags.begin(), type.flags.end(), flag) != type.flags.end();
}

MemoryProperties getMemoryProperties(VkPhysicalDevice physicalDevice) {
    VkPhysicalDeviceMemoryProperties properties{};
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
    MemoryProperties result;
    // The loops are also capped at the fixed array sizes, so a larger count can never read past
    // memoryHeaps or memoryTypes.
    for (uint32_t i = 0; i < properties.memoryHeapCount && i < VK_MAX_MEMORY_HEAPS; ++i) {
        const VkMemoryHeap& heap = properties.memoryHeaps[i];
        result.heaps.push_back(
            {.size = heap.size, .flags = toEnums<VkMemoryHeapFlagBits>(heap.flags), .index = i});
    }
    for (uint32_t i = 0; i < properties.memoryTypeCount && i < VK_MAX_MEMORY_TYPES; ++i) {
        const VkMemoryType& type = properties.memoryTypes[i];
        MemoryType entry;
        // Each type gets its own copy of its heap. A heapIndex outside the list leaves the default
        // heap (size 0, no flags), which adds 0 MB to the score.
        if (type.heapIndex < result.heaps.size()) entry.heap = result.heaps[type.heapIndex];
        entry.flags = toEnums<VkMemoryPropertyFlagBits>(type.propertyFlags);
        // This is the position in the driver's list, which allocate passes as memoryTypeIndex.
        entry.index = i;
        result.types.push_back(std::move(entry));
    }
    return result;
}

MemoryType selectBestMemoryType(const std::vector<MemoryType>& types, bool requireMappable,
                                bool preferVRAM, bool preferAutoFlush) {
    ORVELT_ASSERT(!types.empty(), "memory(37, 10)", "types.len > 0");
    // If no type scores above 0, the first type is returned, for example when every heap has size
    // 0 and no bonus applies.
    size_t choice = 0;
    // Held in single precision: a later type with an equal score replaces the choice
    // exactly when the rounded value lies below the score.
    float bestScore = 0;
    for (size_t i = 0; i < types.size(); ++i) {
        const MemoryType& type = types[i];
        // Worked example with requireMappable and preferVRAM: an 8 GiB device-local type scores
        // 8589.93 + 500 = 9089.93. A host-visible, device-local 256 MiB type scores 268.44 + 1000
        // + 500 = 1768.44. The larger heap wins.
        double score = static_cast<double>(type.heap.size) / 1'000'000.0;
        if (requireMappable && hasFlag(type, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT)) score += 1000;
        if (preferVRAM && hasFlag(type, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)) score += 500;
        if (preferAutoFlush && hasFlag(type, VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)) score += 100;
        // Because the comparison is strict, an earlier type keeps the choice when a later one
        // ties.
        if (score > static_cast<double>(bestScore)) {
            choice = i;
            bestScore = static_cast<float>(score);
        }
    }
    return types[choice];
}

DeviceMemory allocate(const Device& device, uint64_t size, const MemoryType& memoryType) {
    ORVELT_ASSERT(valid(device.vk), "memory(69, 10)", "device.vk.valid");
    ORVELT_ASSERT(size > 0, "memory(70, 10)", "size > 0");
    DeviceMemory result;
    result.device = device;
    result.size = size;
    result.memoryType = memoryType;
    // Mapping follows from host visibility. Flushing is needed only for memory that is not
    // host-coherent.
    result.canMap = hasFlag(memoryType, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    result.needsFlushing = !hasFlag(memoryType, VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);

    VkMemoryAllocateInfo info{
        .sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO,
        .pNext = nullptr,
        .allocationSize = size,
        .memoryTypeIndex = memoryType.index,
    };
    checkResult(vkAllocateMemory(device.vk, &info, nullptr, &result.vk), "vkAllocateMemory");
    if (result.canMap) {
        // Maps the whole allocation from offset 0. The mapping stays in place until free.
        VkResult mapped = vkMapMemory(device.vk, result.vk, 0, size, 0, &result.data);
        if (mapped != VK_SUCCESS) {
            // The allocation is released before the mapping error is reported, so it is not left
            // behind.
            vkFreeMemory(device.vk, result.vk, nullptr);
            checkResult(mapped, "vkMapMemory");
        }
    }
    return result;
}

// offset and size are passed through unchecked. They must follow Vulkan's mapped-range rules:
// multiples of nonCoherentAtomSize, or VK_WHOLE_SIZE for size.
void flush(const DeviceMemory& memory, uint64_t offset, uint64_t size) {
    ORVELT_ASSERT(valid(memory.device.vk), "memory(102, 10)", "memory.device.vk.valid");
    ORVELT_ASSERT(valid(memory.vk), "memory(103, 10)", "memory.vk.valid");
    ORVELT_ASSERT(memory.needsFlushing, "memory(104, 10)", "memory.needsFlushing");
    VkMappedMemoryRange range{
        .sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE,
        .pNext = nullptr,
        .memory = memory.vk,
        .offset = offset,
        .size = size,
    };
    vkFlushMappedMemoryRanges(memory.device.vk, 1, &range);
}

void free(DeviceMemory& memory) {
    ORVELT_ASSERT(valid(memory.device.vk), "memory(135, 10)", "memory.device.vk.valid");
    ORVELT_ASSERT(valid(memory.vk), "memory(136, 10)", "memory.vk.valid");
    // Freeing the memory also ends its mapping. data keeps its old pointer, so it must not be used
    // afterwards.
    vkFreeMemory(memory.device.vk, memory.vk, nullptr);
    reset(memory.vk);
}

// Produces, for example, "Memorytype <flags> (heap size: 8589934592, heap flags: <flags>)".
std::string toString(const MemoryType& type) {
    return "Memorytype " + toString(type.flags) + " (heap size: " + toString(type.heap.size) +
           ", heap flags: " + toString(type.heap.flags) + ")";
}

void raiseNoMemory(std::string_view typeName) {
    throw FieldDefect("field 'memory' is not accessible for type '" + std::string(typeName) +
                      "' using 'memoryAllocated = 0'");
}

}  // namespace orvelt
