// The bring-up on the software driver under the validation layer: instance and surface,
// the choice of physical device and queue families, the device and its queues.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "orvelt/support/logging.hpp"
#include "vulkan/gpu_fixture.hpp"

namespace orvelt {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::gpu;

// Checks the shared bring-up on the software driver: one CPU device named llvmpipe, its single
// queue family, a device whose one queue both draws and presents, the surface details the driver
// reports, and that reloading function pointers changes none of them. Each GpuBringUp test also
// inherits the fixture's rule that no validation message may arrive while it runs. The last test
// uses no fixture, so it drains and reads the recorded messages itself.
class GpuBringUp : public testing::GpuTest {};

TEST_F(GpuBringUp, ChoosesTheSoftwareDeviceAndItsOneFamily) {
    const testing::Gpu& up = gpu();
    ASSERT_TRUE(valid(up.instance.vk));
    ASSERT_TRUE(valid(up.instance.surface));
    EXPECT_TRUE(valid(up.debugger.messenger));

    std::vector<PhysicalDevice> devices = getPhysicalDevices(up.instance);
    // Exactly one device is expected, so this test relies on the loader seeing only the software
    // driver; the fixture's choice must then be that device.
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0], up.physicalDevice);
    EXPECT_THAT(up.physicalDevice.name, ::testing::StartsWith("llvmpipe"));
    EXPECT_EQ(up.physicalDevice.devicetype, VK_PHYSICAL_DEVICE_TYPE_CPU);
    // The physical device carries the instance's surface, which is why the surface queries in a
    // later test need only the device.
    EXPECT_EQ(up.physicalDevice.surface, up.instance.surface);
    EXPECT_EQ(up.physicalDevice.features.sType, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    EXPECT_EQ(rateGraphics(up.physicalDevice), 1.0);
    EXPECT_THAT(getExtensions(up.physicalDevice), Contains("VK_KHR_swapchain"));

    std::vector<QueueFamily> families = getQueueFamilies(up.physicalDevice);
    ASSERT_EQ(families.size(), 1u);
    // The flags come back as a list of single bits rather than a mask, so ElementsAre checks both
    // the bits and their order.
    EXPECT_THAT(families[0].flags, ElementsAre(VK_QUEUE_GRAPHICS_BIT, VK_QUEUE_COMPUTE_BIT,
                                               VK_QUEUE_TRANSFER_BIT));
    EXPECT_TRUE(canDoGraphics(families[0]));
    EXPECT_TRUE(canDoTransfer(families[0]));
    EXPECT_TRUE(canDoPresentation(families[0], up.instance.surface));
    ASSERT_EQ(up.queueFamilies.size(), 1u);
    EXPECT_EQ(up.queueFamilies[0], families[0]);
}

TEST_F(GpuBringUp, TheDeviceHasOneQueueThatDrawsAndPresents) {
    const Device& device = gpu().device;
    ASSERT_TRUE(valid(device.vk));
    EXPECT_EQ(device.physicalDevice, gpu().physicalDevice);
    // One family gives one queue, so the graphics and presentation lookups must both return it,
    // which is compared below.
    ASSERT_EQ(device.queues.len(), 1u);
    std::optional<Queue> graphics = firstGraphicsQueue(device);
    std::optional<Queue> presentation = firstPresentationQueue(device);
    ASSERT_TRUE(graphics && presentation);
    EXPECT_EQ(*graphics, *presentation);
    EXPECT_TRUE(valid(graphics->vk));
    EXPECT_TRUE(graphics->graphics && graphics->presentation);
    EXPECT_EQ(graphics->family.index, 0u);
    // The fixture passes empty feature lists to createDevice, so every byte of the enabled
    // features must be zero.
    EXPECT_TRUE(sameBytes(device.enabledFeatures, VkPhysicalDeviceFeatures{}));

    // The copy compares equal and yields the same graphics queue as the original.
    Device copy = device;
    EXPECT_EQ(copy, device);
    EXPECT_EQ(*firstGraphicsQueue(copy), *graphics);

    // The swapchain extension's commands came through the instance and work on the device.
    ASSERT_NE(vkCreateSwapchainKHR, nullptr);
    EXPECT_EQ(vkQueueWaitIdle(graphics->vk), VK_SUCCESS);
    EXPECT_EQ(vkDeviceWaitIdle(device.vk), VK_SUCCESS);
}

TEST_F(GpuBringUp, SurfaceFormatsModesAndCapabilitiesAsTheDriverReportsThem) {
    const PhysicalDevice& device = gpu().physicalDevice;
    std::vector<VkSurfaceFormatKHR> formats = getSurfaceFormats(device);
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].format, VK_FORMAT_B8G8R8A8_SRGB);
    EXPECT_EQ(formats[1].format, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(formats[0].colorSpace, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
    EXPECT_EQ(formats[1].colorSpace, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
    VkSurfaceFormatKHR chosen =
        filterSurfaceFormat(formats, VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
    EXPECT_EQ(chosen.format, VK_FORMAT_B8G8R8A8_SRGB);
    // With no match the result is VK_FORMAT_UNDEFINED rather than an error, so a caller tells a
    // miss by that value.
    EXPECT_EQ(filterSurfaceFormat(formats, VK_FORMAT_R8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR).format,
              VK_FORMAT_UNDEFINED);

    EXPECT_THAT(getSurfacePresentModes(device),
                ElementsAre(VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR,
                            VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_FIFO_RELAXED_KHR));

    VkSurfaceCapabilitiesKHR capabilities = getSurfaceCapabilities(device);
    EXPECT_EQ(capabilities.minImageCount, 3u);
    EXPECT_EQ(capabilities.currentExtent.width, 800u);
    EXPECT_EQ(capabilities.currentExtent.height, 600u);
}

// Each pointer is captured before the reloads and compared after, so a reload that replaced or
// cleared any of them fails the test.
TEST_F(GpuBringUp, ReloadingLeavesEveryPointerAsItWas) {
    VkInstance instance = gpu().instance.vk;
    // The global commands keep the values fetched with the null instance at start-up.
    auto globals = std::make_tuple(vkEnumerateInstanceVersion, vkEnumerateInstanceExtensionProperties,
                                   vkEnumerateInstanceLayerProperties, vkCreateInstance);
    auto core = std::make_tuple(vkCreateBuffer, vkCmdDraw, vkQueueSubmit, vkGetDeviceQueue,
                                vkBindBufferMemory2, vkCmdDrawIndirectCount, vkCmdPipelineBarrier2);
    auto extension = std::make_tuple(vkCreateSwapchainKHR, vkQueuePresentKHR, vkDestroySurfaceKHR,
                                     vkCreateDebugUtilsMessengerEXT);
    loadVulkan(instance);
    loadVulkan(instance);
    loadExtension(instance, "VK_KHR_swapchain");
    loadExtension(instance, "VK_KHR_xlib_surface");
    loadExtension(instance, "VK_EXT_debug_utils");
    EXPECT_EQ(globals, std::make_tuple(vkEnumerateInstanceVersion, vkEnumerateInstanceExtensionProperties,
                                       vkEnumerateInstanceLayerProperties, vkCreateInstance));
    EXPECT_EQ(core, std::make_tuple(vkCreateBuffer, vkCmdDraw, vkQueueSubmit, vkGetDeviceQueue,
                                    vkBindBufferMemory2, vkCmdDrawIndirectCount, vkCmdPipelineBarrier2));
    EXPECT_EQ(extension, std::make_tuple(vkCreateSwapchainKHR, vkQueuePresentKHR, vkDestroySurfaceKHR,
                                         vkCreateDebugUtilsMessengerEXT));
    // Without this, equal tuples could also mean the commands were never loaded at all.
    EXPECT_NE(std::get<0>(core), nullptr);
}

}  // namespace
}  // namespace orvelt

namespace orvelt {
namespace {

// A plain TEST rather than a GpuTest: it provokes a validation error, so it drains and checks the
// messages itself instead of failing in TearDown.
TEST(GpuFixture, TheTestMessengerSeesValidationErrors) {
    const testing::Gpu& up = testing::gpu();
    EXPECT_THAT(getLayers(), Contains("VK_LAYER_KHRONOS_validation"));
    // Drops anything recorded earlier, so that messages[0] comes from the bad call below.
    testing::takeValidationMessages();
    VkSemaphoreCreateInfo wrong{};
    wrong.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkSemaphore semaphore = VK_NULL_HANDLE;
    // The recording callback returns VK_FALSE, so the call goes on; the semaphore is destroyed
    // only if one was made.
    vkCreateSemaphore(up.device.vk, &wrong, nullptr, &semaphore);
    if (valid(semaphore)) vkDestroySemaphore(up.device.vk, semaphore, nullptr);
    std::vector<std::string> messages = testing::takeValidationMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_THAT(messages[0], ::testing::StartsWith("VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT: "));
    EXPECT_THAT(messages[0], ::testing::HasSubstr("sType"));
}

}  // namespace
}  // namespace orvelt
