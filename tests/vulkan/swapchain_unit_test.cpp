// The swapchain's choices and frame pacing with the Vulkan commands pointed at fakes:
// surface capabilities and present modes that lavapipe never reports, acquisitions and
// presentations that fail.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "orvelt/vulkan/swapchain.hpp"
#include "testing/expected_errors.hpp"
#include "testing/made_up_handles.hpp"
#include "testing/printers.hpp"

namespace orvelt::testing {
namespace {

// State shared by every fake and test as static members; install resets all of it and points the
// Vulkan command pointers at the fakes, which stay installed afterwards, so every test calls
// install before its first command.
struct Fakes {
    static inline VkSurfaceCapabilitiesKHR capabilities{};
    static inline std::vector<VkPresentModeKHR> presentModes;
    static inline std::vector<VkSwapchainCreateInfoKHR> swapchainInfos;
    // Counts fences, semaphores, image views and command pools, so a refused swapchain creation
    // can be shown to have made nothing else.
    static inline int creations = 0;  // of anything but the swapchain
    // Consumed front first, one per acquisition; once the list is empty every acquisition
    // succeeds.
    static inline std::vector<VkResult> acquireResults;
    static inline std::vector<VkSemaphore> acquireSemaphores;
    static inline std::vector<VkFence> waitedFences;
    static inline std::vector<VkFence> resetFences;
    static inline VkResult presentResult = VK_SUCCESS;
    static inline std::vector<VkFence> submitFences;

    static VKAPI_ATTR VkResult VKAPI_CALL caps(VkPhysicalDevice, VkSurfaceKHR, VkSurfaceCapabilitiesKHR* out) {
        *out = capabilities;
        return VK_SUCCESS;
    }
    // Follows the two-call enumeration: with no output array it only reports the count; otherwise
    // it copies at most the caller's count. With two modes and a caller count of 1, one mode is
    // copied, the count becomes 2 and VK_SUCCESS is returned.
    static VKAPI_ATTR VkResult VKAPI_CALL modes(VkPhysicalDevice, VkSurfaceKHR, uint32_t* count,
                                                VkPresentModeKHR* out) {
        if (out != nullptr) {
            for (uint32_t i = 0; i < *count && i < presentModes.size(); ++i) out[i] = presentModes[i];
        }
        *count = static_cast<uint32_t>(presentModes.size());
        return VK_SUCCESS;
    }
    // Records what it was asked for and refuses, so that nothing else is made.
    static VKAPI_ATTR VkResult VKAPI_CALL createSwapchain(VkDevice, const VkSwapchainCreateInfoKHR* info,
                                                          const VkAllocationCallbacks*, VkSwapchainKHR*) {
        swapchainInfos.push_back(*info);
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    // The creation fakes only count and succeed; they never write the output handle.
    static VKAPI_ATTR VkResult VKAPI_CALL createFence(VkDevice, const VkFenceCreateInfo*,
                                                      const VkAllocationCallbacks*, VkFence*) {
        ++creations;
        return VK_SUCCESS;
    }
    static VKAPI_ATTR VkResult VKAPI_CALL createSemaphore(VkDevice, const VkSemaphoreCreateInfo*,
                                                          const VkAllocationCallbacks*, VkSemaphore*) {
        ++creations;
        return VK_SUCCESS;
    }
    static VKAPI_ATTR VkResult VKAPI_CALL createImageView(VkDevice, const VkImageViewCreateInfo*,
                                                          const VkAllocationCallbacks*, VkImageView*) {
        ++creations;
        return VK_SUCCESS;
    }
    static VKAPI_ATTR VkResult VKAPI_CALL createCommandPool(VkDevice, const VkCommandPoolCreateInfo*,
                                                            const VkAllocationCallbacks*, VkCommandPool*) {
        ++creations;
        return VK_SUCCESS;
    }
    // Records each fence in call order and returns at once, so the test can check which slot's
    // fence each frame waited on.
    static VKAPI_ATTR VkResult VKAPI_CALL waitForFences(VkDevice, uint32_t count, const VkFence* fences, VkBool32,
                                                        uint64_t) {
        for (uint32_t i = 0; i < count; ++i) waitedFences.push_back(fences[i]);
        return VK_SUCCESS;
    }
    static VKAPI_ATTR VkResult VKAPI_CALL resetFencesFake(VkDevice, uint32_t count, const VkFence* fences) {
        for (uint32_t i = 0; i < count; ++i) resetFences.push_back(fences[i]);
        return VK_SUCCESS;
    }
    // Records the semaphore, returns the next queued result, and always reports image index 0.
    static VKAPI_ATTR VkResult VKAPI_CALL acquire(VkDevice, VkSwapchainKHR, uint64_t, VkSemaphore semaphore, VkFence,
                                                  uint32_t* index) {
        acquireSemaphores.push_back(semaphore);
        VkResult result = VK_SUCCESS;
        if (!acquireResults.empty()) {
            result = acquireResults.front();
            acquireResults.erase(acquireResults.begin());
        }
        *index = 0;
        return result;
    }
    static VKAPI_ATTR VkResult VKAPI_CALL submit(VkQueue, uint32_t, const VkSubmitInfo*, VkFence fence) {
        submitFences.push_back(fence);
        return VK_SUCCESS;
    }
    static VKAPI_ATTR VkResult VKAPI_CALL present(VkQueue, const VkPresentInfoKHR*) { return presentResult; }

    // Every static is cleared before the pointers are set, because values left by an earlier test
    // would otherwise leak into the next.
    static void install() {
        capabilities = {};
        presentModes.clear();
        swapchainInfos.clear();
        creations = 0;
        acquireResults.clear();
        acquireSemaphores.clear();
        waitedFences.clear();
        resetFences.clear();
        presentResult = VK_SUCCESS;
        submitFences.clear();
        vkGetPhysicalDeviceSurfaceCapabilitiesKHR = caps;
        vkGetPhysicalDeviceSurfacePresentModesKHR = modes;
        vkCreateSwapchainKHR = createSwapchain;
        vkCreateFence = createFence;
        vkCreateSemaphore = createSemaphore;
        vkCreateImageView = createImageView;
        vkCreateCommandPool = createCommandPool;
        vkWaitForFences = waitForFences;
        vkResetFences = resetFencesFake;
        vkAcquireNextImageKHR = acquire;
        vkQueueSubmit = submit;
        vkQueuePresentKHR = present;
    }
};

// Distinct made-up handles for device, physical device and surface; the surface value is checked
// in the captured create info, and the device has no queues.
Device fakeDevice() {
    Device device;
    device.vk = fakeHandle<VkDevice>(0x10);
    device.physicalDevice.vk = fakeHandle<VkPhysicalDevice>(0x20);
    device.physicalDevice.surface = fakeHandle<VkSurfaceKHR>(0x30);
    return device;
}

// A maxImages of 0 means no upper limit in Vulkan; the extent defaults to 800x600 with the
// identity transform.
VkSurfaceCapabilitiesKHR capabilities(uint32_t minImages, uint32_t maxImages, uint32_t width = 800,
                                      uint32_t height = 600) {
    VkSurfaceCapabilitiesKHR caps{};
    caps.minImageCount = minImages;
    caps.maxImageCount = maxImages;
    caps.currentExtent = {width, height};
    caps.currentTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    return caps;
}

// Asks for mailbox presentation and `wanted` images; the fake refuses the swapchain itself, so
// these tests only inspect the create info it captured.
std::optional<Swapchain> create(const Device& device, uint32_t wanted) {
    return createSwapchain(device, fakeHandle<VkRenderPass>(0x40),
                           {VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}, QueueFamily{}, wanted,
                           VK_PRESENT_MODE_MAILBOX_KHR, 2, VK_NULL_HANDLE);
}

struct ChoiceCase {
    const char* what;
    uint32_t minImages;
    uint32_t maxImages;
    uint32_t wanted;
    std::vector<VkPresentModeKHR> offered;
    VkPresentModeKHR mode;
    uint32_t images;
};

// The cases fix the preference order (mailbox, then FIFO relaxed, then FIFO, then immediate) and
// the image count: the wish is cut to a nonzero maximum (3 to 2), raised to the minimum (3 to 4),
// and set to 1 for the shared mode.
TEST(SwapchainChoice, PresentModeByPreferenceAndImageCountWithinTheSurfaceLimits) {
    const std::vector<ChoiceCase> cases = {
        {"mailbox, no upper limit", 2, 0, 3, {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR},
         VK_PRESENT_MODE_MAILBOX_KHR, 3},
        {"mailbox, at most 2", 2, 2, 3, {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR},
         VK_PRESENT_MODE_MAILBOX_KHR, 2},
        {"fifo before immediate", 2, 0, 3, {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_KHR},
         VK_PRESENT_MODE_FIFO_KHR, 3},
        {"relaxed before fifo", 2, 0, 3, {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_FIFO_RELAXED_KHR},
         VK_PRESENT_MODE_FIFO_RELAXED_KHR, 3},
        {"shared mode takes one image", 2, 0, 3, {VK_PRESENT_MODE_SHARED_DEMAND_REFRESH_KHR},
         VK_PRESENT_MODE_SHARED_DEMAND_REFRESH_KHR, 1},
        {"surface minimum above the wish", 4, 8, 3, {VK_PRESENT_MODE_FIFO_KHR}, VK_PRESENT_MODE_FIFO_KHR, 4},
        {"no known mode falls back to immediate", 2, 0, 3, {}, VK_PRESENT_MODE_IMMEDIATE_KHR, 3},
    };
    // Each case reinstalls the fakes so that earlier captures and counts do not carry over;
    // SCOPED_TRACE names the failing case.
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        Fakes::install();
        Fakes::capabilities = capabilities(c.minImages, c.maxImages);
        Fakes::presentModes = c.offered;
        EXPECT_FALSE(create(fakeDevice(), c.wanted).has_value());
        ASSERT_EQ(Fakes::swapchainInfos.size(), 1u);
        const VkSwapchainCreateInfoKHR& info = Fakes::swapchainInfos[0];
        EXPECT_EQ(info.presentMode, c.mode);
        EXPECT_EQ(info.minImageCount, c.images);
        EXPECT_EQ(info.imageExtent.width, 800u);
        EXPECT_EQ(info.imageExtent.height, 600u);
        EXPECT_EQ(info.imageFormat, VK_FORMAT_B8G8R8A8_SRGB);
        EXPECT_EQ(info.surface, fakeHandle<VkSurfaceKHR>(0x30));
        // A refused creation leaves nothing behind.
        EXPECT_EQ(Fakes::creations, 0);
    }
}

// A zero width or height must stop creation before vkCreateSwapchainKHR is called, so no create
// info is captured and nothing else is made.
TEST(SwapchainChoice, ZeroSizedSurfaceGivesNoSwapchainAndCreatesNothing) {
    for (VkExtent2D extent : {VkExtent2D{0, 0}, VkExtent2D{0, 600}, VkExtent2D{800, 0}}) {
        Fakes::install();
        Fakes::capabilities = capabilities(2, 0, extent.width, extent.height);
        Fakes::presentModes = {VK_PRESENT_MODE_FIFO_KHR};
        EXPECT_FALSE(create(fakeDevice(), 3).has_value());
        EXPECT_TRUE(Fakes::swapchainInfos.empty());
        EXPECT_EQ(Fakes::creations, 0);
    }
}

// A swapchain record with two slots whose handles are recognisable fakes.
Swapchain twoSlotSwapchain() {
    // Slot s gets fence 0x100+s, image-available semaphore 0x200+s, render-finished semaphore
    // 0x300+s and command buffer 0x400+s, so 0x101 is always slot 1's fence.
    Swapchain swapchain;
    swapchain.device = fakeDevice();
    swapchain.vk = fakeHandle<VkSwapchainKHR>(0x50);
    swapchain.inFlightFrames = 2;
    for (uintptr_t slot = 0; slot < 2; ++slot) {
        swapchain.queueFinishedFence.push_back(Fence{fakeHandle<VkFence>(0x100 + slot), swapchain.device});
        swapchain.imageAvailableSemaphore.push_back(
            Semaphore{fakeHandle<VkSemaphore>(0x200 + slot), swapchain.device});
        swapchain.renderFinishedSemaphore.push_back(
            Semaphore{fakeHandle<VkSemaphore>(0x300 + slot), swapchain.device});
        swapchain.commandBufferPool.buffers.push_back(fakeHandle<VkCommandBuffer>(0x400 + slot));
    }
    swapchain.commandBufferPool.vk = fakeHandle<VkCommandPool>(0x60);
    return swapchain;
}

// Five frames against results success, surface lost, success, out of date, success: the slot moves
// on every call, so the three successes all land on slot 1, and only successful frames reset their
// fence.
TEST(SwapchainFrames, SlotsAlternateAlsoAcrossAFailedAcquisition) {
    Fakes::install();
    // A suboptimal image is handed back with a submission, as the renderer test shows.
    Fakes::acquireResults = {VK_SUCCESS, VK_ERROR_SURFACE_LOST_KHR, VK_SUCCESS, VK_ERROR_OUT_OF_DATE_KHR, VK_SUCCESS};
    Swapchain swapchain = twoSlotSwapchain();
    std::vector<int64_t> slots;
    std::vector<bool> gotBuffer;
    std::vector<VkCommandBuffer> buffers;
    for (int frame = 0; frame < 5; ++frame) {
        std::optional<VkCommandBuffer> buffer = nextFrame(swapchain);
        slots.push_back(swapchain.currentInFlight);
        gotBuffer.push_back(buffer.has_value());
        if (buffer) buffers.push_back(*buffer);
    }
    // The slot read after each call runs 1, 0, 1, 0, 1, so the first call already moves away from
    // slot 0.
    EXPECT_EQ(slots, (std::vector<int64_t>{1, 0, 1, 0, 1}));
    EXPECT_EQ(gotBuffer, (std::vector<bool>{true, false, true, false, true}));
    EXPECT_EQ(buffers, (std::vector<VkCommandBuffer>{fakeHandle<VkCommandBuffer>(0x401),
                                                     fakeHandle<VkCommandBuffer>(0x401),
                                                     fakeHandle<VkCommandBuffer>(0x401)}));
    // Each frame waits on its own slot's fence and acquires with its own semaphore ...
    EXPECT_EQ(Fakes::waitedFences,
              (std::vector<VkFence>{fakeHandle<VkFence>(0x101), fakeHandle<VkFence>(0x100),
                                    fakeHandle<VkFence>(0x101), fakeHandle<VkFence>(0x100),
                                    fakeHandle<VkFence>(0x101)}));
    // The second acquisition, on slot 0, must use slot 0's image-available semaphore.
    EXPECT_EQ(Fakes::acquireSemaphores[1], fakeHandle<VkSemaphore>(0x200));
    // ... and a failed acquisition leaves the fence signalled: slot 0's is never reset.
    EXPECT_EQ(Fakes::resetFences, (std::vector<VkFence>{fakeHandle<VkFence>(0x101), fakeHandle<VkFence>(0x101),
                                                        fakeHandle<VkFence>(0x101)}));
}

// One presentation succeeds and counts a frame; a VK_SUBOPTIMAL_KHR presentation makes swap return
// false and leaves the count at 1.
TEST(SwapchainFrames, FailedPresentationLeavesTheFrameCountUnchanged) {
    Fakes::install();
    Swapchain swapchain = twoSlotSwapchain();
    Queue queue;
    queue.vk = fakeHandle<VkQueue>(0x70);
    queue.graphics = true;
    queue.presentation = true;
    // Registers one queue, graphics and presentation both, under a default family so that swap can
    // find it.
    swapchain.device.queues.set(queue.family, queue);

    ASSERT_TRUE(nextFrame(swapchain).has_value());
    EXPECT_TRUE(swap(swapchain));
    EXPECT_EQ(swapchain.framesRendered, 1);

    Fakes::presentResult = VK_SUBOPTIMAL_KHR;
    ASSERT_TRUE(nextFrame(swapchain).has_value());
    EXPECT_FALSE(swap(swapchain));
    EXPECT_EQ(swapchain.framesRendered, 1);
    // Both submissions signal their own slot's fence.
    EXPECT_EQ(Fakes::submitFences, (std::vector<VkFence>{fakeHandle<VkFence>(0x101), fakeHandle<VkFence>(0x100)}));
}

// The fake device has no queues, so swap stops at the graphics-queue assertion before submitting
// anything; the regex accepts any position numbers.
TEST(SwapchainFrames, SwapNeedsAGraphicsAndAPresentationQueue) {
    Fakes::install();
    Swapchain swapchain = twoSlotSwapchain();
    ASSERT_TRUE(nextFrame(swapchain).has_value());
    EXPECT_THAT(raised([&] { swap(swapchain); }),
                ::testing::MatchesRegex(R"(AssertionDefect: swapchain\([0-9]+, [0-9]+\) )"
                                        R"(`swapchain\.device\.firstGraphicsQueue\(\)\.isSome` )"));
    EXPECT_TRUE(Fakes::submitFences.empty());
}

}  // namespace
}  // namespace orvelt::testing
