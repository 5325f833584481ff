#pragma once
// What the GPU tests share: the engine's whole bring-up on the software driver (window,
// instance with surface, physical device, device), with the validation layer on and a
// test-side debug messenger that records every warning and error, so that a test fails
// on any validation message its Vulkan calls cause.
//
// Needs DISPLAY (Xvfb) and, to be sure of the driver,
// VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json.
//
//   class MyTest : public orvelt::testing::GpuTest {};
//   TEST_F(MyTest, Draws) { const Device& device = gpu().device; ... }

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvelt/core/vulkanapi.hpp"
#include "orvelt/platform/window.hpp"
#include "orvelt/vulkan/device.hpp"
#include "orvelt/vulkan/instance.hpp"
#include "orvelt/vulkan/physicaldevice.hpp"

namespace orvelt {
// Declared here rather than through the Xlib function table's header, which brings the
// Xlib macros into every test that includes this one.
void loadXlib();
}  // namespace orvelt

namespace orvelt::testing {

// The warnings and errors the test messenger has seen and no test has taken yet, each as
// "<severity name>: <message>".
inline std::vector<std::string>& validationMessages() {
    static std::vector<std::string> messages;
    return messages;
}

inline std::vector<std::string> takeValidationMessages() {
    return std::exchange(validationMessages(), {});
}

// Records instead of logging, and never ends the process as the engine's callback does
// on an error.
inline VKAPI_ATTR VkBool32 VKAPI_CALL recordingDebugCallback(
    VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT,
    const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
    validationMessages().push_back(toString(severity) + ": " +
                                   (data && data->pMessage ? data->pMessage : ""));
    return VK_FALSE;
}

inline const std::vector<std::string> VALIDATION_LAYERS = {"VK_LAYER_KHRONOS_validation"};
inline const std::vector<std::string> VALIDATION_EXTENSIONS = {"VK_EXT_debug_utils"};

// The API version the engine's start-up asks for.
inline constexpr uint32_t ENGINE_API_VERSION = VK_API_VERSION_1_3;

// The start-up steps the GPU layer needs, once per process.
inline void loadLibrariesOnce() {
    static bool loaded = [] {
        loadXlib();
        loadVulkanLibrary();
        return true;
    }();
    (void)loaded;
}

// A window with an instance made as the engine's debug mode makes it, and the test
// messenger on that instance.
struct GpuInstance {
    NativeWindow window;
    Instance instance;
    Debugger debugger;
};

inline GpuInstance bringUpInstance(std::string_view title = "gpu test") {
    loadLibrariesOnce();
    GpuInstance up;
    up.window = createWindow(title);
    up.instance = createInstance(ENGINE_API_VERSION, VALIDATION_EXTENSIONS, VALIDATION_LAYERS,
                                 up.window, "defaultVulkanInstance", "defaultEngine");
    up.debugger = createDebugMessenger(
        up.instance,
        {VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT},
        {}, recordingDebugCallback);
    return up;
}

// Everything up to the device, chosen as the engine's start-up chooses.
struct Gpu : GpuInstance {
    PhysicalDevice physicalDevice;
    std::vector<QueueFamily> queueFamilies;
    Device device;
};

inline Gpu bringUpGpu(std::string_view title = "gpu test") {
    Gpu up;
    static_cast<GpuInstance&>(up) = bringUpInstance(title);
    up.physicalDevice = filterBestGraphics(getPhysicalDevices(up.instance));
    up.queueFamilies = filterForGraphicsPresentationQueues(up.physicalDevice);
    up.device = createDevice(up.instance, up.physicalDevice, {}, {}, up.queueFamilies);
    return up;
}

// The process's one bring-up, made on first use. Like the engine's, it is never torn
// down.
inline const Gpu& gpu() {
    static const Gpu up = bringUpGpu();
    return up;
}

// Fails the test on any warning or error that reached the messenger while it ran.
class GpuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gpu(); }
    void SetUp() override {
        std::vector<std::string> before = takeValidationMessages();
        EXPECT_TRUE(before.empty()) << "before the test: " << ::testing::PrintToString(before);
    }
    void TearDown() override {
        std::vector<std::string> messages = takeValidationMessages();
        EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    }
};

}  // namespace orvelt::testing
