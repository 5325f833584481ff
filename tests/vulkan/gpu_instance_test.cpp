// Instance creation on the real loader, seen through a pass-through of vkCreateInstance.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orvelt/support/logging.hpp"
#include "testing/expected_errors.hpp"
#include "testing/printers.hpp"
#include "vulkan/gpu_fixture.hpp"

namespace orvelt {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::raised;

// Wraps vkCreateInstance with a function that copies what each call asks for into one
// InstanceRequest and then forwards to the loader's own command. The tests can then check the
// extensions, layers, names and versions that the engine's createInstance really requests. The
// fixture swaps the pointer in before each test and back after it, and collects Debug log lines;
// the window is made once for the whole suite.
struct InstanceRequest {
    int calls = 0;
    std::vector<std::string> extensions;
    std::vector<std::string> layers;
    // These pointers are only compared with null, since an empty name must still arrive as a
    // pointer; the text fields hold a copy made during the call.
    const char* applicationName = nullptr;
    const char* engineName = nullptr;
    std::string applicationNameText;
    std::string engineNameText;
    // Starts at 99 rather than 0, so a test can tell that the call really wrote a version of 0.
    uint32_t applicationVersion = 99;
    uint32_t engineVersion = 99;
    uint32_t apiVersion = 0;
};

InstanceRequest request;
PFN_vkCreateInstance realCreateInstance = nullptr;

VKAPI_ATTR VkResult VKAPI_CALL recordingCreateInstance(const VkInstanceCreateInfo* info,
                                                       const VkAllocationCallbacks* allocator,
                                                       VkInstance* instance) {
    ++request.calls;
    for (uint32_t i = 0; i < info->enabledExtensionCount; ++i) {
        request.extensions.push_back(info->ppEnabledExtensionNames[i]);
    }
    for (uint32_t i = 0; i < info->enabledLayerCount; ++i) {
        request.layers.push_back(info->ppEnabledLayerNames[i]);
    }
    const VkApplicationInfo* app = info->pApplicationInfo;
    // Assumes createInstance always passes application info, since pApplicationInfo is read
    // without a null check.
    request.applicationName = app->pApplicationName;
    request.engineName = app->pEngineName;
    if (app->pApplicationName) request.applicationNameText = app->pApplicationName;
    if (app->pEngineName) request.engineNameText = app->pEngineName;
    request.applicationVersion = app->applicationVersion;
    request.engineVersion = app->engineVersion;
    request.apiVersion = app->apiVersion;
    // Forwards to the saved command, so a real instance is created on the loader.
    return realCreateInstance(info, allocator, instance);
}

class InstanceCreation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing::loadLibrariesOnce();
        window = createWindow("instance test");
    }
    void SetUp() override {
        request = {};
        // Saved before the swap, because the wrapper forwards to it and TearDown restores from it.
        realCreateInstance = vkCreateInstance;
        vkCreateInstance = recordingCreateInstance;
        setLogFilter(Level::Debug);
        // Keeps only Debug lines, the level at which createInstance reports the layers it enabled.
        addLogHandler([this](Level level, std::string_view line) {
            if (level == Level::Debug) debugLines.emplace_back(line);
        });
    }
    void TearDown() override {
        vkCreateInstance = realCreateInstance;
        clearLogHandlers();
        // Back to Warn, so later suites do not inherit this suite's Debug filter.
        setLogFilter(Level::Warn);
    }
    static inline NativeWindow window;
    std::vector<std::string> debugLines;
};

TEST_F(InstanceCreation, TheSurfaceExtensionsAlwaysAndNothingElseUnasked) {
    // Empty lists still bring in the two surface extensions, Xlib's first, and no layers; empty
    // names arrive as non-null pointers.
    Instance instance = createInstance(VK_API_VERSION_1_3, {}, {}, window, "", "");
    EXPECT_TRUE(valid(instance.vk));
    EXPECT_TRUE(valid(instance.surface));
    EXPECT_EQ(request.calls, 1);
    EXPECT_THAT(request.extensions, ElementsAre("VK_KHR_xlib_surface", "VK_KHR_surface"));
    EXPECT_THAT(request.layers, IsEmpty());
    ASSERT_NE(request.applicationName, nullptr);
    ASSERT_NE(request.engineName, nullptr);
    EXPECT_EQ(request.applicationNameText, "");
    EXPECT_EQ(request.engineNameText, "");
    EXPECT_EQ(request.applicationVersion, 0u);
    EXPECT_EQ(request.engineVersion, 0u);
    // The packed form of VK_API_VERSION_1_3: major 1 shifted left by 22 plus minor 3 shifted left
    // by 12.
    EXPECT_EQ(request.apiVersion, 0x403000u);
    EXPECT_THAT(debugLines, ElementsAre("Enabled layers: @[]"));
}

TEST_F(InstanceCreation, LayersThatAreNotInstalledAreDropped) {
    // Layers that are not installed are dropped, along with the duplicate, leaving the validation
    // layer once; the extensions asked for follow the two surface ones.
    Instance instance = createInstance(
        VK_API_VERSION_1_3, {"VK_EXT_debug_utils"},
        {"VK_LAYER_not_installed", "VK_LAYER_KHRONOS_validation", "VK_LAYER_not_installed"}, window,
        "defaultVulkanInstance", "defaultEngine");
    EXPECT_TRUE(valid(instance.vk));
    EXPECT_THAT(request.extensions,
                ElementsAre("VK_KHR_xlib_surface", "VK_KHR_surface", "VK_EXT_debug_utils"));
    EXPECT_THAT(request.layers, ElementsAre("VK_LAYER_KHRONOS_validation"));
    EXPECT_EQ(request.applicationNameText, "defaultVulkanInstance");
    EXPECT_EQ(request.engineNameText, "defaultEngine");
    EXPECT_THAT(debugLines, ElementsAre("Enabled layers: @[\"VK_LAYER_KHRONOS_validation\"]"));
}

TEST_F(InstanceCreation, AMissingExtensionIsNamedBeforeAnythingIsCreated) {
    // Only the first missing extension is named, and the check runs before vkCreateInstance: no
    // call is made and no debug line is logged.
    EXPECT_EQ(raised([] {
                  createInstance(VK_API_VERSION_1_3,
                                 {"VK_EXT_debug_utils", "VK_KHR_not_there", "VK_also_missing"}, {},
                                 window, "a", "b");
              }),
              "AssertionDefect: instance(56, 12) `i in getInstanceExtensions()` VK_KHR_not_there");
    EXPECT_EQ(request.calls, 0);
    EXPECT_THAT(debugLines, IsEmpty());
}

TEST_F(InstanceCreation, TheDebugLineIsDroppedAtTheWarnFilter) {
    // The layer line is logged at Debug, so the Warn filter set here drops it before the handler
    // sees it.
    setLogFilter(Level::Warn);
    createInstance(VK_API_VERSION_1_3, {}, {}, window, "x", "y");
    EXPECT_THAT(debugLines, IsEmpty());
}

}  // namespace
}  // namespace orvelt
