/*
 * Creates the Vulkan instance together with the window's surface, and the debug messenger that
 * forwards validation messages to the engine log. createInstance gathers the extension names (the
 * platform's, then "VK_KHR_surface", then the caller's), checks each against
 * getInstanceExtensions, keeps only the requested layers that getLayers reports, and then creates
 * the instance. After that it loads the core commands, then each enabled extension's commands, and
 * only then the surface. createDebugMessenger needs that instance. defaultDebugCallback turns each
 * message's severity into a log level through levelOfSeverity and the LEVEL_MAPPING table.
 */
#include "orvelt/vulkan/instance.hpp"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "orvelt/core/utils.hpp"
#include "orvelt/platform/linux/surface.hpp"
#include "orvelt/platform/vulkanExtensions.hpp"

namespace orvelt {
namespace {

// Linear search that needs an exact, case-sensitive match.
bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

struct SeverityLevel {
    VkDebugUtilsMessageSeverityFlagBitsEXT severity;
    Level level;
};

// Holds one entry per single severity bit. A mask that combines several bits matches no entry.
constexpr SeverityLevel LEVEL_MAPPING[] = {
    {VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT, Level::Debug},
    {VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT, Level::Info},
    {VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, Level::Warn},
    {VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, Level::Error},
};

}  // namespace

// The lambda passes the count and output pointer straight to the enumeration. Because the layer
// name is nullptr, the result lists the extensions of the implementation and of the implicitly
// enabled layers.
std::vector<std::string> getInstanceExtensions() {
    std::vector<std::string> names;
    for (const VkExtensionProperties& p : queryArray<VkExtensionProperties>(
             [](uint32_t* count, VkExtensionProperties* out) {
                 vkEnumerateInstanceExtensionProperties(nullptr, count, out);
             })) {
        names.push_back(cleanString(p.extensionName));
    }
    return names;
}

std::vector<std::string> getLayers() {
    std::vector<std::string> names;
    for (const VkLayerProperties& p : queryArray<VkLayerProperties>(
             [](uint32_t* count, VkLayerProperties* out) { vkEnumerateInstanceLayerProperties(count, out); })) {
        names.push_back(cleanString(p.layerName));
    }
    return names;
}

Instance createInstance(uint32_t apiVersion, const std::vector<std::string>& instanceExtensions,
                        const std::vector<std::string>& layers, const NativeWindow& window,
                        const std::string& applicationName, const std::string& engineName) {
    // The platform's required extensions come first, then the surface extension, then the caller's
    // extensions in their given order. Duplicates are not removed.
    std::vector<std::string> extensions(REQUIRED_PLATFORM_EXTENSIONS.begin(),
                                        REQUIRED_PLATFORM_EXTENSIONS.end());
    // Reserved up front, which also spares GCC 12 a false -Warray-bounds report on growing
    // the vector built from the range.
    extensions.reserve(extensions.size() + 1 + instanceExtensions.size());
    extensions.push_back("VK_KHR_surface");
    extensions.insert(extensions.end(), instanceExtensions.begin(), instanceExtensions.end());
    for (const std::string& i : extensions) {
        // The loader is asked again for every name. The first name that is not available fails the
        // assertion, and that name is reported.
        ORVELT_ASSERT(contains(getInstanceExtensions(), i), "instance(56, 12)",
                      "i in getInstanceExtensions()", i);
    }
    std::vector<std::string> enabledLayers;
    for (const std::string& layer : layers) {
        // Layers that are not installed are dropped without any message. The remaining layers keep
        // the caller's order.
        if (contains(getLayers(), layer)) enabledLayers.push_back(layer);
    }
    ORVELT_LOG(Level::Debug, "Enabled layers: " + toString(enabledLayers));

    VkApplicationInfo appInfo{};
    appInfo.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    // These pointers point into the caller's strings. Those strings live through vkCreateInstance
    // because they are held by reference for the whole call.
    appInfo.pApplicationName = applicationName.c_str();
    appInfo.applicationVersion = 0;
    appInfo.pEngineName = engineName.c_str();
    appInfo.engineVersion = 0;
    appInfo.apiVersion = apiVersion;

    // These C-string arrays point into enabledLayers and extensions. Both vectors must stay
    // unchanged until vkCreateInstance returns.
    std::vector<const char*> layerNames = cStrings(enabledLayers);
    std::vector<const char*> extensionNames = cStrings(extensions);
    VkInstanceCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    createInfo.pApplicationInfo = &appInfo;
    createInfo.enabledLayerCount = static_cast<uint32_t>(layerNames.size());
    createInfo.ppEnabledLayerNames = toCPointer(layerNames);
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensionNames.size());
    createInfo.ppEnabledExtensionNames = toCPointer(extensionNames);

    Instance result;
    vkCreateInstance(&createInfo, nullptr, &result.vk);
    // The core commands must be loaded before loadExtension and createNativeSurface use the new
    // instance.
    loadVulkan(result.vk);
    // Every enabled extension is loaded, including the platform and surface ones that
    // createNativeSurface relies on.
    for (const std::string& extension : extensions) loadExtension(result.vk, extension);
    result.surface = createNativeSurface(result.vk, window);
    return result;
}

Debugger createDebugMessenger(const Instance& instance,
                              const std::vector<VkDebugUtilsMessageSeverityFlagBitsEXT>& severityLevels,
                              const std::vector<VkDebugUtilsMessageTypeFlagBitsEXT>& types,
                              PFN_vkDebugUtilsMessengerCallbackEXT callback) {
    ORVELT_ASSERT(valid(instance.vk), "instance(122, 10)", "instance.vk.valid");
    Debugger result;
    // The messenger keeps its own copy of the instance record.
    result.instance = instance;
    VkDebugUtilsMessengerCreateInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    // An empty list means all four severities. Otherwise toBits combines the listed bits, for
    // example {WARNING, ERROR} selects only those two.
    info.messageSeverity = severityLevels.empty()
                               ? VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT |
                                     VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT |
                                     VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                                     VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT
                               : toBits(severityLevels);
    info.messageType = types.empty()
                           ? VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                 VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                 VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT |
                                 VK_DEBUG_UTILS_MESSAGE_TYPE_DEVICE_ADDRESS_BINDING_BIT_EXT
                           : toBits(types);
    // pUserData stays null because info was zero-initialised. defaultDebugCallback ignores it in
    // any case.
    info.pfnUserCallback = callback;
    // This command is only available after loadExtension has run for "VK_EXT_debug_utils" in
    // createInstance.
    vkCreateDebugUtilsMessengerEXT(instance.vk, &info, nullptr, &result.messenger);
    return result;
}

// Matches by exact equality, so a combined or unknown severity throws KeyError "key not found:
// <severity>".
Level levelOfSeverity(VkDebugUtilsMessageSeverityFlagBitsEXT severity) {
    for (const SeverityLevel& entry : LEVEL_MAPPING) {
        if (entry.severity == severity) return entry.level;
    }
    throw KeyError("key not found: " + toString(severity));
}

VKAPI_ATTR VkBool32 VKAPI_CALL defaultDebugCallback(
    VkDebugUtilsMessageSeverityFlagBitsEXT messageSeverity,
    VkDebugUtilsMessageTypeFlagsEXT messageTypes,
    const VkDebugUtilsMessengerCallbackDataEXT* pCallbackData, void* /*pUserData*/) {
    Level level = levelOfSeverity(messageSeverity);
    // A missing callback-data pointer or message pointer is logged as an empty message instead of
    // being dereferenced.
    ORVELT_LOG(level, toString(toEnums<VkDebugUtilsMessageTypeFlagBitsEXT>(messageTypes)) + ": " +
                          (pCallbackData && pCallbackData->pMessage ? pCallbackData->pMessage : ""));
    if (messageSeverity == VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
        // No call stacks are recorded; the process ends at once, without clean-up.
        std::fputs("No stack traceback available\n\n", stdout);
        std::fflush(stdout);
        ::_exit(0);
    }
    // Returning VK_FALSE lets the Vulkan call that triggered the message carry on normally.
    return toVkBool32(false);
}

}  // namespace orvelt
