/*
 * Builds the logical device and answers which of its queues can draw or present. createDevice
 * loads the commands of each requested extension, merges the requested queue families into one
 * create info per family, chains the uniform-buffer standard-layout feature through
 * VkPhysicalDeviceFeatures2, and creates the device. It then fetches queue 0 of each family and
 * records whether that family can present to the physical device's surface and whether it can
 * draw. The two first*Queue lookups scan that table in its iteration order, and operator==
 * compares devices by their fields and their queue tables.
 */
#include "orvelt/vulkan/device.hpp"

#include "orvelt/core/utils.hpp"

namespace orvelt {
bool operator==(const Queue& a, const Queue& b) {
    // All four fields must match, so two queues with the same handle but different recorded
    // capabilities are not equal.
    return a.vk == b.vk && a.family == b.family && a.presentation == b.presentation &&
           a.graphics == b.graphics;
}

bool operator==(const Device& a, const Device& b) {
    // The cheap checks run first: physical device, handle, queue count and the raw bytes of the
    // enabled features. Any mismatch ends the comparison before the table walk.
    if (!(a.physicalDevice == b.physicalDevice) || a.vk != b.vk ||
        a.queues.len() != b.queues.len() ||
        !sameBytes(a.enabledFeatures, b.enabledFeatures)) {
        return false;
    }
    // The sizes already match, so finding every entry of a in b with an equal queue gives equality
    // whatever order each table iterates in.
    for (const auto& entry : a.queues) {
        const Queue* other = b.queues.find(entry.key);
        if (!other || !(*other == entry.value)) return false;
    }
    return true;
}

Device createDevice(const Instance& instance, const PhysicalDevice& physicalDevice,
                    const std::vector<std::string>& enabledLayers,
                    const std::vector<std::string>& enabledExtensions,
                    const std::vector<QueueFamily>& queueFamilies) {
    ORVELT_ASSERT(valid(instance.vk), "device(31, 10)", "instance.vk.valid");
    ORVELT_ASSERT(valid(physicalDevice.vk), "device(32, 10)", "physicalDevice.vk.valid");
    // With no family there would be no queue create info and no queue to fetch.
    ORVELT_ASSERT(!queueFamilies.empty(), "device(33, 10)", "queueFamilies.len > 0");
    Device result;
    result.physicalDevice = physicalDevice;

    // A local copy, so the caller's list is left unchanged while the swapchain extension is
    // appended.
    std::vector<std::string> extensions = enabledExtensions;
    extensions.push_back("VK_KHR_swapchain");
    for (const std::string& extension : extensions) loadExtension(instance.vk, extension);

    // Static, because every create info stores this address and vkCreateDevice reads it only after
    // the loop ends.
    static const float priority = 1.0f;
    // Keyed by family, so a family listed twice yields one create info. For example, graphics and
    // presentation both on family 0 give a single entry, and Vulkan requires each queueFamilyIndex
    // to be unique across the create infos.
    HashTable<QueueFamily, VkDeviceQueueCreateInfo> queueInfos;
    for (const QueueFamily& family : queueFamilies) {
        VkDeviceQueueCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        info.queueFamilyIndex = family.index;
        info.queueCount = 1;
        info.pQueuePriorities = &priority;
        queueInfos.set(family, info);
    }
    // Flattened into contiguous storage, as pQueueCreateInfos needs.
    std::vector<VkDeviceQueueCreateInfo> infos;
    for (const auto& entry : queueInfos) infos.push_back(entry.value);

    VkPhysicalDeviceUniformBufferStandardLayoutFeatures standardLayout{};
    standardLayout.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_UNIFORM_BUFFER_STANDARD_LAYOUT_FEATURES;
    standardLayout.uniformBufferStandardLayout = VK_TRUE;
    // The core features travel inside this struct, with the standard-layout struct behind it on
    // pNext. Because of that, pEnabledFeatures has to stay null.
    VkPhysicalDeviceFeatures2 features{};
    features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    features.pNext = &standardLayout;
    features.features = result.enabledFeatures;

    // Held in locals so the name arrays stay alive through vkCreateDevice.
    std::vector<const char*> layerNames = cStrings(enabledLayers);
    std::vector<const char*> extensionNames = cStrings(extensions);
    VkDeviceCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    createInfo.pNext = &features;
    createInfo.queueCreateInfoCount = static_cast<uint32_t>(infos.size());
    createInfo.pQueueCreateInfos = infos.data();
    createInfo.enabledLayerCount = static_cast<uint32_t>(layerNames.size());
    createInfo.ppEnabledLayerNames = toCPointer(layerNames);
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensionNames.size());
    createInfo.ppEnabledExtensionNames = toCPointer(extensionNames);
    createInfo.pEnabledFeatures = nullptr;

    VkResult created = vkCreateDevice(physicalDevice.vk, &createInfo, nullptr, &result.vk);
    // Every queue lookup below and every later use needs the device.
    if (created != VK_SUCCESS || !valid(result.vk)) throw Exception("Unable to create device");

    // This walks the same keys the create infos came from. Index 0 is the only queue each family
    // was given, since queueCount is 1.
    for (const auto& entry : queueInfos) {
        Queue queue;
        vkGetDeviceQueue(result.vk, entry.key.index, 0, &queue.vk);
        queue.family = entry.key;
        queue.presentation = canDoPresentation(entry.key, physicalDevice.surface);
        queue.graphics = canDoGraphics(entry.key);
        result.queues.set(entry.key, queue);
    }
    return result;
}

// Returns the first graphics-capable queue in table order, or nullopt when no family can draw.
std::optional<Queue> firstGraphicsQueue(const Device& device) {
    ORVELT_ASSERT(valid(device.vk), "device(88, 10)", "device.vk.valid");
    for (const auto& entry : device.queues) {
        if (entry.value.graphics) return entry.value;
    }
    return std::nullopt;
}

// Returns the first queue that can present, in the same table order, or nullopt when none can.
std::optional<Queue> firstPresentationQueue(const Device& device) {
    ORVELT_ASSERT(valid(device.vk), "device(94, 10)", "device.vk.valid");
    for (const auto& entry : device.queues) {
        if (entry.value.presentation) return entry.value;
    }
    return std::nullopt;
}

}  // namespace orvelt
