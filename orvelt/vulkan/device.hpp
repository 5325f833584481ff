#pragma once
// The logical device with one queue on each chosen queue family. Every GPU object keeps
// a copy of the Device it was made on; nothing changes a Device after createDevice, so
// all copies stay equal.

#include <optional>
#include <string>
#include <vector>

#include "orvelt/core/vulkanapi.hpp"
#include "orvelt/support/tables.hpp"
#include "orvelt/vulkan/instance.hpp"
#include "orvelt/vulkan/physicaldevice.hpp"

namespace orvelt {

struct Queue {
    // Queue 0 of its family.
    VkQueue vk = VK_NULL_HANDLE;
    QueueFamily family;
    // Whether the family can present to the window surface, asked at device creation.
    bool presentation = false;
    bool graphics = false;
};

bool operator==(const Queue& a, const Queue& b);

struct Device {
    PhysicalDevice physicalDevice;
    VkDevice vk = VK_NULL_HANDLE;
    // Filled once by createDevice. Its iteration order never changes afterwards, so every
    // query below returns the same queue during a run. Copies share it: GPU objects each
    // keep a copy of their Device.
    SharedHashTable<QueueFamily, Queue> queues;
    // The core features enabled on the device: all off.
    VkPhysicalDeviceFeatures enabledFeatures{};
};

// Field by field, the queue tables by content whatever their order.
bool operator==(const Device& a, const Device& b);

// Enables `enabledExtensions` then "VK_KHR_swapchain" (their commands are fetched through
// the instance first), uniform buffers in the standard layout and no core feature; one
// queue per distinct family of `queueFamilies`. Raises "Unable to create device" when
// Vulkan makes none.
Device createDevice(const Instance& instance, const PhysicalDevice& physicalDevice,
                    const std::vector<std::string>& enabledLayers,
                    const std::vector<std::string>& enabledExtensions,
                    const std::vector<QueueFamily>& queueFamilies);

// The first queue, in the table's order, whose family draws, respectively presents.
std::optional<Queue> firstGraphicsQueue(const Device& device);
std::optional<Queue> firstPresentationQueue(const Device& device);

}  // namespace orvelt
