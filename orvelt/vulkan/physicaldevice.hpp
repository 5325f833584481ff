#pragma once
// The GPUs the instance sees, their queue families and the window surface's properties
// on them, and the choice of the GPU and the families the engine draws and presents with.
// The queries ask Vulkan afresh on every call.

#include <string>
#include <vector>

#include "orvelt/core/vulkanapi.hpp"
#include "orvelt/support/hashing.hpp"
#include "orvelt/vulkan/instance.hpp"

namespace orvelt {

struct PhysicalDevice {
    VkPhysicalDevice vk = VK_NULL_HANDLE;
    std::string name;
    VkPhysicalDeviceType devicetype = VK_PHYSICAL_DEVICE_TYPE_OTHER;
    // The game window's surface, which every surface query below uses.
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceFeatures2 features{};
};

// Field by field; the Vulkan structures by their bytes (every record starts zeroed and is
// filled by the driver, so equal contents have equal bytes).
bool operator==(const PhysicalDevice& a, const PhysicalDevice& b);

struct QueueFamily {
    PhysicalDevice device;
    VkQueueFamilyProperties properties{};
    uint32_t index = 0;
    // The defined bits of properties.queueFlags, lowest first.
    std::vector<VkQueueFlagBits> flags;
};

bool operator==(const QueueFamily& a, const QueueFamily& b);

template <>
struct Hash<QueueFamily> {
    uint64_t operator()(const QueueFamily& family) const;
};

std::vector<PhysicalDevice> getPhysicalDevices(const Instance& instance);
std::vector<QueueFamily> getQueueFamilies(const PhysicalDevice& device);
std::vector<std::string> getExtensions(const PhysicalDevice& device);

bool canDoGraphics(const QueueFamily& family);
bool canDoTransfer(const QueueFamily& family);
bool canDoPresentation(const QueueFamily& family, VkSurfaceKHR surface);
std::vector<QueueFamily> filterGraphics(const std::vector<QueueFamily>& families);
std::vector<QueueFamily> filterPresentation(const std::vector<QueueFamily>& families,
                                            VkSurfaceKHR surface);

// -1 when no family both draws and presents or the swapchain extension is missing;
// otherwise 4 discrete, 3 integrated, 2 virtual, 1 CPU, 0 any other type.
double rateGraphics(const PhysicalDevice& device);
// The best rated device, the first among equals; asserts that one is usable.
PhysicalDevice filterBestGraphics(const std::vector<PhysicalDevice>& devices);
// The families that draw or present, up to the first index where both have been seen;
// empty when the device cannot do both.
std::vector<QueueFamily> filterForGraphicsPresentationQueues(const PhysicalDevice& device);

std::vector<VkSurfaceFormatKHR> getSurfaceFormats(const PhysicalDevice& device);
VkSurfaceCapabilitiesKHR getSurfaceCapabilities(const PhysicalDevice& device);
std::vector<VkPresentModeKHR> getSurfacePresentModes(const PhysicalDevice& device);
// The first entry with both `format` and `colorSpace`; all zero (VK_FORMAT_UNDEFINED)
// when there is none.
VkSurfaceFormatKHR filterSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats,
                                       VkFormat format, VkColorSpaceKHR colorSpace);

}  // namespace orvelt
