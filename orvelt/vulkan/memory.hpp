#pragma once
// Device memory: heaps and memory types, the choice of a type for an allocation, and
// dedicated allocations that are mapped once, in full, when host-visible.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvelt/core/vulkanapi.hpp"
#include "orvelt/support/errors.hpp"
#include "orvelt/vulkan/device.hpp"

namespace orvelt {

struct MemoryHeap {
    uint64_t size = 0;
    std::vector<VkMemoryHeapFlagBits> flags{};
    uint32_t index = 0;
};

struct MemoryType {
    MemoryHeap heap{};
    std::vector<VkMemoryPropertyFlagBits> flags{};
    uint32_t index = 0;
};

struct DeviceMemory {
    Device device{};
    VkDeviceMemory vk = VK_NULL_HANDLE;
    uint64_t size = 0;
    MemoryType memoryType{};
    bool canMap = false;
    // The mapping of the whole allocation; set only when canMap.
    void* data = nullptr;
    bool needsFlushing = false;
};

struct MemoryProperties {
    std::vector<MemoryHeap> heaps{};
    std::vector<MemoryType> types{};
};

bool hasFlag(const MemoryType& type, VkMemoryPropertyFlagBits flag);

MemoryProperties getMemoryProperties(VkPhysicalDevice physicalDevice);

// Scores every type (heap megabytes plus bonuses for the wanted properties) and keeps the
// best; requireMappable is a strong preference, not a filter.
MemoryType selectBestMemoryType(const std::vector<MemoryType>& types, bool requireMappable,
                                bool preferVRAM, bool preferAutoFlush);

DeviceMemory allocate(const Device& device, uint64_t size, const MemoryType& memoryType);
void flush(const DeviceMemory& memory, uint64_t offset, uint64_t size);
void free(DeviceMemory& memory);

std::string toString(const MemoryType& type);

// The error of reading the memory of a buffer or image that has none:
// "field 'memory' is not accessible for type '<typeName>' using 'memoryAllocated = 0'".
[[noreturn]] void raiseNoMemory(std::string_view typeName);

// The memory part of a resource record (Owner::typeName names it in the field error):
// `memory` exists only while `memoryAllocated` is true.
template <class Owner>
class OwnedMemory {
public:
    bool memoryAllocated = false;

    DeviceMemory& memory() {
        if (!memoryAllocated) raiseNoMemory(Owner::typeName);
        return memory_;
    }
    const DeviceMemory& memory() const {
        if (!memoryAllocated) raiseNoMemory(Owner::typeName);
        return memory_;
    }
    void setMemory(DeviceMemory memory) {
        memory_ = std::move(memory);
        memoryAllocated = true;
    }
    void dropMemory() {
        memory_ = {};
        memoryAllocated = false;
    }
    // Frees the memory, if any, after checking its handle (`where` and `condition` form
    // the assertion), and drops it.
    void releaseMemory(std::string_view where, std::string_view condition) {
        if (!memoryAllocated) return;
        if (!valid(memory_.vk)) failAssertion(where, condition, "");
        free(memory_);
        dropMemory();
    }

private:
    DeviceMemory memory_{};
};

}  // namespace orvelt
