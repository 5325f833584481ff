/*
 * Lists the GPUs the instance sees, their queue families and extensions, and the window surface's
 * formats, capabilities and present modes on each GPU. Every device record carries the instance's
 * surface, which all presentation and surface queries use. The usual flow is getPhysicalDevices,
 * then filterBestGraphics (which calls rateGraphics and so queries families and extensions again),
 * then filterForGraphicsPresentationQueues for the chosen device, then the surface queries for
 * swapchain setup. Equality and a hash for QueueFamily let it serve as a HashTable value and be
 * compared.
 */
#include "orvelt/vulkan/physicaldevice.hpp"

#include <algorithm>

#include "orvelt/core/utils.hpp"
#include "orvelt/support/tables.hpp"

namespace orvelt {
// name and type are compared as fields. The properties and features structures are compared byte
// by byte.
bool operator==(const PhysicalDevice& a, const PhysicalDevice& b) {
    return a.vk == b.vk && a.name == b.name && a.devicetype == b.devicetype &&
           a.surface == b.surface && sameBytes(a.properties, b.properties) &&
           sameBytes(a.features, b.features);
}

// Two families are equal only if their devices are equal as well.
bool operator==(const QueueFamily& a, const QueueFamily& b) {
    const VkQueueFamilyProperties& p = a.properties;
    const VkQueueFamilyProperties& q = b.properties;
    return a.device == b.device && flagsEqual(p.queueFlags, q.queueFlags) &&
           p.queueCount == q.queueCount && p.timestampValidBits == q.timestampValidBits &&
           p.minImageTransferGranularity.width == q.minImageTransferGranularity.width &&
           p.minImageTransferGranularity.height == q.minImageTransferGranularity.height &&
           p.minImageTransferGranularity.depth == q.minImageTransferGranularity.depth &&
           a.index == b.index && a.flags == b.flags;
}

// Mixes only the device handle, surface, index, queue flags and queue count. Names, granularity
// and the decoded flag list are left out.
uint64_t Hash<QueueFamily>::operator()(const QueueFamily& family) const {
    uint64_t h = Hash<VkPhysicalDevice>{}(family.device.vk);
    h = combineHash(h, Hash<VkSurfaceKHR>{}(family.device.surface));
    h = combineHash(h, family.index);
    h = combineHash(h, family.properties.queueFlags);
    return combineHash(h, family.properties.queueCount);
}

std::vector<PhysicalDevice> getPhysicalDevices(const Instance& instance) {
    ORVELT_ASSERT(valid(instance.vk), "physicaldevice(26, 10)", "instance.vk.valid");
    // Even plain enumeration requires a valid surface, so the surface creation in createInstance
    // must have succeeded.
    ORVELT_ASSERT(valid(instance.surface), "physicaldevice(27, 10)", "instance.surface.valid");
    std::vector<VkPhysicalDevice> handles = queryArray<VkPhysicalDevice>(
        [&](uint32_t* count, VkPhysicalDevice* out) { vkEnumeratePhysicalDevices(instance.vk, count, out); });
    std::vector<PhysicalDevice> devices;
    for (VkPhysicalDevice handle : handles) {
        PhysicalDevice device;
        device.vk = handle;
        device.surface = instance.surface;
        vkGetPhysicalDeviceProperties(handle, &device.properties);
        // sType is set before the call and pNext stays null, so only the core feature set is
        // filled in.
        device.features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
        vkGetPhysicalDeviceFeatures2(handle, &device.features);
        device.name = cleanString(device.properties.deviceName);
        device.devicetype = device.properties.deviceType;
        devices.push_back(std::move(device));
    }
    return devices;
}

std::vector<QueueFamily> getQueueFamilies(const PhysicalDevice& device) {
    ORVELT_ASSERT(valid(device.vk), "physicaldevice(87, 10)", "device.vk.valid");
    std::vector<VkQueueFamilyProperties> properties = queryArray<VkQueueFamilyProperties>(
        [&](uint32_t* count, VkQueueFamilyProperties* out) {
            vkGetPhysicalDeviceQueueFamilyProperties(device.vk, count, out);
        });
    std::vector<QueueFamily> families;
    // The position in the driver's list is the family index that Vulkan expects in later calls.
    for (uint32_t i = 0; i < properties.size(); ++i) {
        QueueFamily family;
        family.device = device;
        family.properties = properties[i];
        family.index = i;
        family.flags = toEnums<VkQueueFlagBits>(properties[i].queueFlags);
        families.push_back(std::move(family));
    }
    return families;
}

std::vector<std::string> getExtensions(const PhysicalDevice& device) {
    ORVELT_ASSERT(valid(device.vk), "physicaldevice(42, 10)", "device.vk.valid");
    std::vector<VkExtensionProperties> properties = queryArray<VkExtensionProperties>(
        [&](uint32_t* count, VkExtensionProperties* out) {
            vkEnumerateDeviceExtensionProperties(device.vk, nullptr, count, out);
        });
    std::vector<std::string> names;
    for (const VkExtensionProperties& p : properties) names.push_back(cleanString(p.extensionName));
    return names;
}

bool canDoGraphics(const QueueFamily& family) {
    return std::ranges::find(family.flags, VK_QUEUE_GRAPHICS_BIT) != family.flags.end();
}

bool canDoTransfer(const QueueFamily& family) {
    return std::ranges::find(family.flags, VK_QUEUE_TRANSFER_BIT) != family.flags.end();
}

// Presentation support is asked for the surface argument, not for family.device.surface.
bool canDoPresentation(const QueueFamily& family, VkSurfaceKHR surface) {
    ORVELT_ASSERT(valid(surface), "physicaldevice(104, 10)", "surface.valid");
    VkBool32 supported = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(family.device.vk, family.index, surface, &supported);
    return supported != VK_FALSE;
}

// Keeps the input order.
std::vector<QueueFamily> filterGraphics(const std::vector<QueueFamily>& families) {
    std::vector<QueueFamily> result;
    for (const QueueFamily& family : families) {
        if (canDoGraphics(family)) result.push_back(family);
    }
    return result;
}

std::vector<QueueFamily> filterPresentation(const std::vector<QueueFamily>& families,
                                            VkSurfaceKHR surface) {
    ORVELT_ASSERT(valid(surface), "physicaldevice(132, 10)", "surface.valid");
    std::vector<QueueFamily> result;
    for (const QueueFamily& family : families) {
        if (canDoPresentation(family, surface)) result.push_back(family);
    }
    return result;
}

// Only families that can both draw and present count. A device whose graphics and presentation
// live in separate families therefore rates -1 here, even though
// filterForGraphicsPresentationQueues would accept it.
double rateGraphics(const PhysicalDevice& device) {
    ORVELT_ASSERT(valid(device.vk), "physicaldevice(138, 10)", "device.vk.valid");
    ORVELT_ASSERT(valid(device.surface), "physicaldevice(139, 10)", "device.surface.valid");
    if (filterPresentation(filterGraphics(getQueueFamilies(device)), device.surface).empty()) {
        return -1;
    }
    std::vector<std::string> extensions = getExtensions(device);
    // Needs an exact name match in the device's extension list.
    if (std::ranges::find(extensions, "VK_KHR_swapchain") == extensions.end()) return -1;
    switch (device.devicetype) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 4;
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 3;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
        case VK_PHYSICAL_DEVICE_TYPE_CPU: return 1;
        default: return 0;
    }
}

PhysicalDevice filterBestGraphics(const std::vector<PhysicalDevice>& devices) {
    // Starting at -1 with a strict comparison means a device rated -1 is never chosen and ties
    // keep the earlier device. Example: ratings 4 and 4 pick the first device; ratings 3 and 4
    // pick the second.
    float bestVal = -1;
    PhysicalDevice best;
    for (const PhysicalDevice& device : devices) {
        ORVELT_ASSERT(valid(device.vk), "physicaldevice(158, 12)", "device.vk.valid");
        ORVELT_ASSERT(valid(device.surface), "physicaldevice(159, 12)", "device.surface.valid");
        double rating = rateGraphics(device);
        if (rating > bestVal) {
            best = device;
            // The ratings are small integers, so storing them as float keeps them exact.
            bestVal = static_cast<float>(rating);
        }
    }
    // Fails for an empty list or when every device is rated -1.
    ORVELT_ASSERT(bestVal >= 0, "physicaldevice(164, 10)", "bestVal >= 0");
    return best;
}

std::vector<QueueFamily> filterForGraphicsPresentationQueues(const PhysicalDevice& device) {
    // Keyed by family index, so a family that does both is stored only once.
    HashTable<uint32_t, QueueFamily> chosen;
    bool graphicsSeen = false;
    bool presentationSeen = false;
    for (const QueueFamily& family : getQueueFamilies(device)) {
        if (canDoGraphics(family)) {
            chosen.set(family.index, family);
            graphicsSeen = true;
        }
        // Checked even for graphics families, so a family that can do both sets both flags at
        // once.
        if (canDoPresentation(family, device.surface)) {
            chosen.set(family.index, family);
            presentationSeen = true;
        }
        // Returns as soon as both kinds have been seen. For example, if family 0 draws and family
        // 1 presents, the result holds families 0 and 1, and later families are never queried. If
        // family 0 does both, the result holds only family 0.
        if (graphicsSeen && presentationSeen) {
            std::vector<QueueFamily> result;
            for (const auto& entry : chosen) result.push_back(entry.value);
            return result;
        }
    }
    // Reached only when no family can draw or none can present.
    return {};
}

std::vector<VkSurfaceFormatKHR> getSurfaceFormats(const PhysicalDevice& device) {
    ORVELT_ASSERT(valid(device.vk), "physicaldevice(57, 10)", "device.vk.valid");
    ORVELT_ASSERT(valid(device.surface), "physicaldevice(58, 10)", "device.surface.valid");
    return queryArray<VkSurfaceFormatKHR>([&](uint32_t* count, VkSurfaceFormatKHR* out) {
        vkGetPhysicalDeviceSurfaceFormatsKHR(device.vk, device.surface, count, out);
    });
}

VkSurfaceCapabilitiesKHR getSurfaceCapabilities(const PhysicalDevice& device) {
    ORVELT_ASSERT(valid(device.vk), "physicaldevice(52, 10)", "device.vk.valid");
    ORVELT_ASSERT(valid(device.surface), "physicaldevice(53, 10)", "device.surface.valid");
    // Zero-initialised, so a failed query returns an all-zero record.
    VkSurfaceCapabilitiesKHR capabilities{};
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device.vk, device.surface, &capabilities);
    return capabilities;
}

std::vector<VkPresentModeKHR> getSurfacePresentModes(const PhysicalDevice& device) {
    ORVELT_ASSERT(valid(device.vk), "physicaldevice(79, 10)", "device.vk.valid");
    ORVELT_ASSERT(valid(device.surface), "physicaldevice(80, 10)", "device.surface.valid");
    return queryArray<VkPresentModeKHR>([&](uint32_t* count, VkPresentModeKHR* out) {
        vkGetPhysicalDeviceSurfacePresentModesKHR(device.vk, device.surface, count, out);
    });
}

VkSurfaceFormatKHR filterSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats,
                                       VkFormat format, VkColorSpaceKHR colorSpace) {
    // Returns the first entry that matches both the format and the colour space exactly.
    for (const VkSurfaceFormatKHR& entry : formats) {
        if (entry.format == format && entry.colorSpace == colorSpace) return entry;
    }
    return VkSurfaceFormatKHR{};
}

}  // namespace orvelt
