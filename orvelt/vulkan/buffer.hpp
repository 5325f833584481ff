#pragma once
// Vulkan buffers, each with a dedicated allocation bound at offset 0. Writes go straight
// into the persistent mapping when the memory is host-visible, otherwise through a
// temporary staging buffer and a GPU copy that has finished when the write returns.

#include <cstdint>
#include <string>
#include <vector>

#include "orvelt/core/vulkanapi.hpp"
#include "orvelt/vulkan/device.hpp"
#include "orvelt/vulkan/memory.hpp"

namespace orvelt {

struct Buffer : OwnedMemory<Buffer> {
    Device device{};
    VkBuffer vk = VK_NULL_HANDLE;
    // As asked for; the allocation may be larger.
    uint64_t size = 0;
    std::vector<VkBufferUsageFlagBits> usage{};
    // memoryAllocated and memory() come from OwnedMemory.
    static constexpr const char* typeName = "Buffer";
};

struct MemoryRequirements {
    uint64_t size = 0;
    uint64_t alignment = 0;
    // The types the resource may live in, in ascending type index.
    std::vector<MemoryType> memoryTypes{};
};

// The memory types of `properties` whose bit is set in `memoryTypeBits`, in bit order.
std::vector<MemoryType> allowedMemoryTypes(const MemoryProperties& properties,
                                           uint32_t memoryTypeBits);
// Vulkan's requirements of a buffer or image on `device`, with the allowed types looked up.
MemoryRequirements memoryRequirements(const Device& device, const VkMemoryRequirements& req);

Buffer createBuffer(const Device& device, uint64_t size,
                    const std::vector<VkBufferUsageFlagBits>& usage, bool requireMappable,
                    bool preferVRAM, bool preferAutoFlush);
// A transfer source whose memory is always host-visible: the memory choice of createBuffer
// (requireMappable, preferAutoFlush) restricted to host-visible types. Raises when the
// device offers none for it.
Buffer createStagingBuffer(const Device& device, uint64_t size);
// The staging buffer's choice among `types`.
MemoryType selectStagingMemoryType(const std::vector<MemoryType>& types);

MemoryRequirements requirements(const Buffer& buffer);
void allocateMemory(Buffer& buffer, bool requireMappable, bool preferVRAM, bool preferAutoFlush);
void copy(const Buffer& src, const Buffer& dst, uint64_t dstOffset);
void setData(Buffer& dst, const void* src, uint64_t size, uint64_t bufferOffset);
void destroy(Buffer& buffer);

std::string toString(const Buffer& buffer);

}  // namespace orvelt
