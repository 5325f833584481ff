// The generated command loaders and the loader library's start-up, against a recording
// stand-in for vkGetInstanceProcAddr (and the real loader library for the start-up).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "orvelt/core/vulkan_xlib_commands.hpp"
#include "orvelt/core/vulkanapi.hpp"
#include "testing/expected_errors.hpp"
#include "vulkan/fake_procaddr.hpp"

namespace orvelt {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FakeProcAddr;
using testing::raised;

// A fixed non-null handle that the recorder captures, so tests can check it was passed on
// unchanged.
VkInstance fakeInstance() { return reinterpret_cast<VkInstance>(uintptr_t{0xabc0}); }

// The FakeProcAddr is alive only while the loader runs, so take returns just the names this loader
// asked for, in order.
std::vector<std::string> fetchedBy(VulkanLoader loader) {
    FakeProcAddr fake;
    loader(fakeInstance());
    return fake.take();
}

// Looks the name up in the extension table and records what that row fetches.
std::vector<std::string> fetchedByExtension(const std::string& name) {
    FakeProcAddr fake;
    loadExtension(fakeInstance(), name);
    return fake.take();
}

// Joins the parts in the given order.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class VulkanLoaders : public ::testing::Test {
protected:
    // loadExtension looks rows up in EXTENSION_LOADERS, which loadVulkanLibrary fills, so the
    // library is loaded once per suite if the table is empty.
    static void SetUpTestSuite() {
        if (EXTENSION_LOADERS.empty()) loadVulkanLibrary();
    }
};

TEST_F(VulkanLoaders, VersionLoadersFetchTheirVersionsCommandsWithoutTheStartUpOnes) {
    struct Case {
        VulkanLoader loader;
        size_t count;
        const char* first;
        const char* last;
    };
    // The counts 133 + 27 + 13 + 37 add up to 210.
    const Case cases[] = {
        {loadVK_VERSION10, 133, "vkDestroyInstance", "vkCmdExecuteCommands"},
        {loadVK_VERSION11, 27, "vkBindBufferMemory2", "vkGetDescriptorSetLayoutSupport"},
        {loadVK_VERSION12, 13, "vkCmdDrawIndirectCount", "vkGetDeviceMemoryOpaqueCaptureAddress"},
        {loadVK_VERSION13, 37, "vkGetPhysicalDeviceToolProperties",
         "vkGetDeviceImageSparseMemoryRequirements"},
    };
    std::set<std::string> all;
    for (const Case& c : cases) {
        std::vector<std::string> names = fetchedBy(c.loader);
        ASSERT_EQ(names.size(), c.count) << c.first;
        EXPECT_EQ(names.front(), c.first);
        EXPECT_EQ(names.back(), c.last);
        all.insert(names.begin(), names.end());
    }
    // A set of 210 names from 210 fetches means no command is fetched twice within or across
    // versions.
    EXPECT_EQ(all.size(), 210u) << "a command fetched by two versions";
    EXPECT_TRUE(all.contains("vkGetDeviceProcAddr"));
    // These come from loadVulkanLibrary, so the version loaders must not fetch them again.
    for (const char* startUp : {"vkGetInstanceProcAddr", "vkCreateInstance", "vkEnumerateInstanceVersion",
                                "vkEnumerateInstanceExtensionProperties",
                                "vkEnumerateInstanceLayerProperties"}) {
        EXPECT_FALSE(all.contains(startUp)) << startUp;
    }

    FakeProcAddr fake;
    // loadVulkan runs the four version loaders from 1.0 up to 1.3, and every fetch is passed the
    // given instance.
    loadVulkan(fakeInstance());
    std::vector<std::string> inOrder = fake.take();
    EXPECT_EQ(inOrder, concat({fetchedBy(loadVK_VERSION10), fetchedBy(loadVK_VERSION11),
                               fetchedBy(loadVK_VERSION12), fetchedBy(loadVK_VERSION13)}));
    for (VkInstance used : fake.instances()) EXPECT_EQ(used, fakeInstance());
}

// The commands of the two rows that the swapchain needs, in the registry's order.
const std::vector<std::string> SURFACE_COMMANDS = {
    "vkDestroySurfaceKHR", "vkGetPhysicalDeviceSurfaceSupportKHR", "vkGetPhysicalDeviceSurfaceCapabilitiesKHR",
    "vkGetPhysicalDeviceSurfaceFormatsKHR", "vkGetPhysicalDeviceSurfacePresentModesKHR"};
// The commands the swapchain row fetches itself, after the surface row it depends on.
const std::vector<std::string> SWAPCHAIN_COMMANDS = {
    "vkCreateSwapchainKHR", "vkDestroySwapchainKHR", "vkGetSwapchainImagesKHR", "vkAcquireNextImageKHR",
    "vkQueuePresentKHR", "vkGetDeviceGroupPresentCapabilitiesKHR", "vkGetDeviceGroupSurfacePresentModesKHR",
    "vkGetPhysicalDevicePresentRectanglesKHR", "vkAcquireNextImage2KHR"};

TEST_F(VulkanLoaders, TheRowsTheEngineUsesFetchInTheirOrder) {
    // Rows with requirements run those loaders first: both xlib_surface and swapchain fetch the
    // surface commands before their own.
    EXPECT_EQ(fetchedByExtension("VK_KHR_surface"), SURFACE_COMMANDS);
    EXPECT_EQ(fetchedByExtension("VK_KHR_xlib_surface"),
              concat({SURFACE_COMMANDS,
                      {"vkCreateXlibSurfaceKHR", "vkGetPhysicalDeviceXlibPresentationSupportKHR"}}));
    EXPECT_EQ(fetchedByExtension("VK_KHR_swapchain"), concat({SURFACE_COMMANDS, SWAPCHAIN_COMMANDS}));
    EXPECT_THAT(fetchedByExtension("VK_EXT_debug_utils"),
                ElementsAre("vkSetDebugUtilsObjectNameEXT", "vkSetDebugUtilsObjectTagEXT",
                            "vkQueueBeginDebugUtilsLabelEXT", "vkQueueEndDebugUtilsLabelEXT",
                            "vkQueueInsertDebugUtilsLabelEXT", "vkCmdBeginDebugUtilsLabelEXT",
                            "vkCmdEndDebugUtilsLabelEXT", "vkCmdInsertDebugUtilsLabelEXT",
                            "vkCreateDebugUtilsMessengerEXT", "vkDestroyDebugUtilsMessengerEXT",
                            "vkSubmitDebugUtilsMessageEXT"));

    FakeProcAddr fake;
    loadExtension(fakeInstance(), "VK_KHR_swapchain");
    // After loading, each global command pointer holds the address the recorder returned for that
    // name.
    EXPECT_EQ(vkCreateSwapchainKHR, FakeProcAddr::addressAs<PFN_vkCreateSwapchainKHR>("vkCreateSwapchainKHR"));
    EXPECT_EQ(vkDestroySurfaceKHR, FakeProcAddr::addressAs<PFN_vkDestroySurfaceKHR>("vkDestroySurfaceKHR"));
}

TEST_F(VulkanLoaders, TheTableHoldsEveryRowOnceAndTheXlibRowBesideTheConstantList) {
    // The table has 207 rows, one more than the constant list: VK_KHR_xlib_surface, which is added
    // on its own.
    EXPECT_EQ(EXTENSION_LOADERS.len(), 207u);
    std::vector<std::string> listed;
    for (const ExtensionLoaderRow& row : EXTENSION_LOADER_LIST) {
        listed.push_back(row.name);
        ASSERT_NE(EXTENSION_LOADERS.find(row.name), nullptr) << row.name;
        EXPECT_EQ(*EXTENSION_LOADERS.find(row.name), row.loader) << row.name;
    }
    EXPECT_EQ(listed.size(), 206u);
    // The list is sorted, so adjacent_find finding no equal neighbours means no name appears
    // twice.
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end());
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "VK_KHR_xlib_surface"), 0);
    ASSERT_NE(EXTENSION_LOADERS.find("VK_KHR_xlib_surface"), nullptr);
    EXPECT_EQ(*EXTENSION_LOADERS.find("VK_KHR_xlib_surface"), &loadVK_KHR_xlib_surface);

    // Rows newer than the registry the loaders come from: no commands of their own.
    EXPECT_THAT(fetchedByExtension("VK_QCOM_multiview_per_view_render_areas"), ElementsAre());
    // Here a row only runs its required 1.1 loader, and in the next case that loader runs twice.
    EXPECT_EQ(fetchedByExtension("VK_ARM_shader_core_properties"), fetchedBy(loadVK_VERSION11));
    EXPECT_EQ(fetchedByExtension("VK_EXT_image_sliced_view_of_3d"),
              concat({fetchedBy(loadVK_VERSION11), fetchedBy(loadVK_VERSION11)}));
    // This row fetches exactly what the ray tracing pipeline row fetches, through that
    // requirement.
    EXPECT_EQ(fetchedByExtension("VK_EXT_pipeline_library_group_handles"),
              fetchedByExtension("VK_KHR_ray_tracing_pipeline"));
}

TEST_F(VulkanLoaders, NamesWithoutARowFetchNothing) {
    // The lookup is exact: case and a trailing space matter, and layers or unlisted extensions
    // fetch nothing without raising.
    for (const char* name : {"VK_LAYER_KHRONOS_validation", "VK_KHR_wayland_surface",
                             "vk_khr_surface", "VK_KHR_surface ", ""}) {
        EXPECT_THAT(fetchedByExtension(name), ElementsAre()) << name;
    }
}

TEST_F(VulkanLoaders, RequirementsRunTheirLoadersFirstEveryTime) {
    // Requirements that a core version took over run that version's loader.
    EXPECT_EQ(fetchedByExtension("VK_EXT_vertex_attribute_divisor"), fetchedBy(loadVK_VERSION11));
    EXPECT_EQ(fetchedByExtension("VK_EXT_multisampled_render_to_single_sampled"),
              concat({fetchedBy(loadVK_VERSION12), fetchedBy(loadVK_VERSION12)}));
    // These rows have no commands of their own and only rerun their requirement.
    EXPECT_EQ(fetchedByExtension("VK_EXT_swapchain_colorspace"), fetchedByExtension("VK_KHR_surface"));
    EXPECT_EQ(fetchedByExtension("VK_EXT_external_memory_dma_buf"),
              fetchedByExtension("VK_KHR_external_memory_fd"));
    // A command the registry lists twice is fetched twice.
    EXPECT_EQ(fetchedByExtension("VK_KHR_push_descriptor"),
              concat({fetchedBy(loadVK_VERSION11),
                      {"vkCmdPushDescriptorSetKHR", "vkCmdPushDescriptorSetWithTemplateKHR",
                       "vkCmdPushDescriptorSetWithTemplateKHR"}}));
    // Nothing remembers what was loaded: after its requirement, and a second time, the
    // swapchain row runs the surface loader again.
    FakeProcAddr fake;
    loadExtension(fakeInstance(), "VK_KHR_surface");
    loadExtension(fakeInstance(), "VK_KHR_swapchain");
    loadExtension(fakeInstance(), "VK_KHR_swapchain");
    // Each call replays its full chain of requirements, so surface commands appear three times.
    EXPECT_EQ(fake.take(),
              concat({SURFACE_COMMANDS, SURFACE_COMMANDS, SWAPCHAIN_COMMANDS, SURFACE_COMMANDS, SWAPCHAIN_COMMANDS}));
}

TEST_F(VulkanLoaders, AliasesAreCopiedFromTheirCommandsCurrentPointer) {
    FakeProcAddr fake;
    loadVulkan(fakeInstance());
    // Discards what loadVulkan fetched, so names below hold only the extension's fetches.
    fake.take();
    loadExtension(fakeInstance(), "VK_EXT_buffer_device_address");
    std::vector<std::string> names = fake.take();
    EXPECT_EQ(std::count(names.begin(), names.end(), "vkGetBufferDeviceAddressEXT"), 0);
    // The EXT row fetches only its 1.1 requirement and fills its alias by copying
    // vkGetBufferDeviceAddress.
    EXPECT_EQ(names, fetchedBy(loadVK_VERSION11));
    EXPECT_EQ(reinterpret_cast<void*>(vkGetBufferDeviceAddressEXT),
              reinterpret_cast<void*>(FakeProcAddr::addressOf("vkGetBufferDeviceAddress")));

    // With the source pointer cleared, the NV alias copies null, which shows that it is copied and
    // not fetched.
    vkGetRayTracingShaderGroupHandlesKHR = nullptr;
    loadExtension(fakeInstance(), "VK_NV_ray_tracing");
    names = fake.take();
    EXPECT_EQ(std::count(names.begin(), names.end(), "vkGetRayTracingShaderGroupHandlesNV"), 0);
    EXPECT_EQ(vkGetRayTracingShaderGroupHandlesNV, nullptr) << "copied, not fetched";
    // Loading the KHR row first sets the source pointer, so the NV alias picks it up on the next
    // load; the order of the two calls matters.
    loadExtension(fakeInstance(), "VK_KHR_ray_tracing_pipeline");
    loadExtension(fakeInstance(), "VK_NV_ray_tracing");
    EXPECT_EQ(reinterpret_cast<void*>(vkGetRayTracingShaderGroupHandlesNV),
              reinterpret_cast<void*>(FakeProcAddr::addressOf("vkGetRayTracingShaderGroupHandlesKHR")));
}

class VulkanLibraryStartUp : public ::testing::Test {
protected:
    void SetUp() override { clearLoaderState(); }
    // Reloading after clearing leaves the globals and the table in place for later suites.
    void TearDown() override {
        clearLoaderState();
        loadVulkanLibrary();
    }
    // Resets every global the start-up sets, including the extension table, so each test starts
    // from nothing loaded.
    static void clearLoaderState() {
        vulkanLib = nullptr;
        vkGetInstanceProcAddr = nullptr;
        vkEnumerateInstanceVersion = nullptr;
        vkEnumerateInstanceExtensionProperties = nullptr;
        vkEnumerateInstanceLayerProperties = nullptr;
        vkCreateInstance = nullptr;
        releaseExtensionLoaders();
    }
    static bool nothingLoaded() {
        return !vkGetInstanceProcAddr && !vkEnumerateInstanceVersion &&
               !vkEnumerateInstanceExtensionProperties && !vkEnumerateInstanceLayerProperties &&
               !vkCreateInstance && EXTENSION_LOADERS.empty();
    }
};

// Uses the real loader library: it must open, fetch the five global commands and fill all 207
// rows.
TEST_F(VulkanLibraryStartUp, OpensTheLoaderTakesOneSymbolAndFetchesTheGlobalCommands) {
    loadVulkanLibrary();
    EXPECT_NE(vulkanLib, nullptr);
    EXPECT_NE(vkGetInstanceProcAddr, nullptr);
    EXPECT_NE(vkEnumerateInstanceVersion, nullptr);
    EXPECT_NE(vkEnumerateInstanceExtensionProperties, nullptr);
    EXPECT_NE(vkEnumerateInstanceLayerProperties, nullptr);
    EXPECT_NE(vkCreateInstance, nullptr);
    EXPECT_EQ(EXTENSION_LOADERS.len(), 207u);
    uint32_t version = 0;
    EXPECT_EQ(vkEnumerateInstanceVersion(&version), VK_SUCCESS);
    // The installed loader must report at least version 1.3.
    EXPECT_GE(VK_API_VERSION_MINOR(version), 3u);
}

TEST_F(VulkanLibraryStartUp, AMissingLibraryRaisesAndLoadsNothing) {
    // When the library cannot be opened, the call raises before any symbol is looked up, and
    // nothing is loaded.
    EXPECT_EQ(raised([] { loadVulkanLibrary("libvulkan-missing.so.1"); }), "Exception: Unable to load vulkan library");
    EXPECT_EQ(vulkanLib, nullptr);
    EXPECT_TRUE(nothingLoaded());
}

TEST_F(VulkanLibraryStartUp, ALibraryWithoutTheSymbolRaisesLibraryError) {
    // libm opens but lacks vkGetInstanceProcAddr. The handle stays set, and no command or table
    // row is loaded.
    EXPECT_EQ(raised([] { loadVulkanLibrary("libm.so.6"); }),
              "LibraryError: could not find symbol: vkGetInstanceProcAddr");
    EXPECT_NE(vulkanLib, nullptr) << "stays open";
    EXPECT_TRUE(nothingLoaded());
}

}  // namespace
}  // namespace orvelt
