#pragma once
// The Vulkan instance with the window's surface, the queries of what the loader offers,
// and the debug messenger that routes validation messages into the engine log. None of
// these is ever destroyed: they live until the process ends.

#include <string>
#include <vector>

#include "orvelt/core/vulkanapi.hpp"
#include "orvelt/platform/window.hpp"
#include "orvelt/support/logging.hpp"

namespace orvelt {

struct Instance {
    VkInstance vk = VK_NULL_HANDLE;
    // The game window's surface; null when its creation failed.
    VkSurfaceKHR surface = VK_NULL_HANDLE;
};

struct Debugger {
    Instance instance;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
};

// Asked afresh on every call, in the loader's order.
std::vector<std::string> getInstanceExtensions();
std::vector<std::string> getLayers();

// Enables the platform's surface extension, "VK_KHR_surface" and `instanceExtensions` (each
// must be available: an assertion names the first that is not), and those of `layers`
// that are installed (the others are dropped silently); loads the core commands and the
// enabled extensions' commands, then makes the window's surface.
Instance createInstance(uint32_t apiVersion, const std::vector<std::string>& instanceExtensions,
                        const std::vector<std::string>& layers, const NativeWindow& window,
                        const std::string& applicationName, const std::string& engineName);

// Empty lists select every severity, respectively every message type. Needs the
// instance made with "VK_EXT_debug_utils".
Debugger createDebugMessenger(const Instance& instance,
                              const std::vector<VkDebugUtilsMessageSeverityFlagBitsEXT>& severityLevels,
                              const std::vector<VkDebugUtilsMessageTypeFlagBitsEXT>& types,
                              PFN_vkDebugUtilsMessengerCallbackEXT callback);

// The log level of a message severity: verbose debug, info info, warning warn, error error.
Level levelOfSeverity(VkDebugUtilsMessageSeverityFlagBitsEXT severity);

// Logs the message at its severity's level, as "@[<message type names>]: <message>"; an
// error-severity message then ends the process with status 0, after writing the (absent)
// call stack to standard output.
VKAPI_ATTR VkBool32 VKAPI_CALL defaultDebugCallback(
    VkDebugUtilsMessageSeverityFlagBitsEXT messageSeverity,
    VkDebugUtilsMessageTypeFlagsEXT messageTypes,
    const VkDebugUtilsMessengerCallbackDataEXT* pCallbackData, void* pUserData);

}  // namespace orvelt
