#pragma once
// GPU records with made-up handles, for the checks that fail before any Vulkan call.

#include <cstdint>
#include <vector>

#include "orvelt/vulkan/device.hpp"

namespace orvelt::testing {

template <class H>
H fakeHandle(uintptr_t value) {
    return reinterpret_cast<H>(value);
}

inline QueueFamily family(uint32_t index, std::vector<VkQueueFlagBits> flags) {
    QueueFamily result;
    result.index = index;
    result.flags = std::move(flags);
    result.properties.queueFlags = toBits(result.flags);
    return result;
}

// A device with a made-up handle and one made-up queue per family.
inline Device deviceWith(const std::vector<QueueFamily>& families) {
    Device device;
    device.vk = fakeHandle<VkDevice>(0x10);
    for (size_t i = 0; i < families.size(); ++i) {
        Queue queue;
        queue.vk = fakeHandle<VkQueue>(0x100 + i);
        queue.family = families[i];
        device.queues.set(families[i], queue);
    }
    return device;
}

}  // namespace orvelt::testing
