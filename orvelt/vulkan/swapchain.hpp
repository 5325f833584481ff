#pragma once
// The window's swapchain: its images with a view and a framebuffer each, and a fixed
// number of in-flight slots, each with a command buffer, a fence and two semaphores, so
// that the CPU records one frame while the GPU still works on the previous one.
//
// Per frame: nextFrame; when it gives a command buffer, record into it
// (beginRenderCommands with currentFramebuffer, draws, endRenderCommands), then swap.
// When nextFrame gives none or swap gives false, replace: recreate, and when that gives a
// swapchain, put it in place, wait for the device to be idle and destroy the old one.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "orvelt/core/vector.hpp"
#include "orvelt/core/vulkanapi.hpp"
#include "orvelt/vulkan/commandbuffer.hpp"
#include "orvelt/vulkan/device.hpp"
#include "orvelt/vulkan/framebuffer.hpp"
#include "orvelt/vulkan/image.hpp"
#include "orvelt/vulkan/physicaldevice.hpp"
#include "orvelt/vulkan/syncing.hpp"

namespace orvelt {

struct Swapchain {
    Device device;
    VkSwapchainKHR vk = VK_NULL_HANDLE;
    TVec2<uint32_t> dimension{};  // the surface's current extent at creation
    uint32_t nImages = 0;
    std::vector<ImageView> imageviews;     // one per swapchain image, in image order
    std::vector<Framebuffer> framebuffers;  // one per swapchain image, in image order
    int64_t currentInFlight = 0;            // slot of the frame being made or last submitted
    uint32_t currentFramebufferIndex = 0;   // index of the last acquired image
    int64_t framesRendered = 0;             // successful presentations
    std::vector<Fence> queueFinishedFence;  // one per slot
    std::vector<Semaphore> imageAvailableSemaphore;
    std::vector<Semaphore> renderFinishedSemaphore;
    CommandBufferPool commandBufferPool;  // one command buffer per slot
    // The creation values, kept so that recreate makes an equal swapchain.
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkSurfaceFormatKHR surfaceFormat{};
    QueueFamily queueFamily;
    uint32_t imageCount = 0;  // as asked for
    int64_t inFlightFrames = 0;
};

inline constexpr std::array<VkPresentModeKHR, 6> PRESENTMODES_BY_PREFERENCE = {
    VK_PRESENT_MODE_MAILBOX_KHR,
    VK_PRESENT_MODE_FIFO_RELAXED_KHR,
    VK_PRESENT_MODE_FIFO_KHR,
    VK_PRESENT_MODE_IMMEDIATE_KHR,
    VK_PRESENT_MODE_SHARED_CONTINUOUS_REFRESH_KHR,
    VK_PRESENT_MODE_SHARED_DEMAND_REFRESH_KHR,
};

// None when the surface has zero size or the swapchain cannot be created; nothing is left
// behind then. The present mode is the surface's most preferred one; `unusedPresentMode`
// is accepted and ignored.
std::optional<Swapchain> createSwapchain(const Device& device, VkRenderPass renderPass,
                                         VkSurfaceFormatKHR surfaceFormat, const QueueFamily& queueFamily,
                                         uint32_t imageCount, VkPresentModeKHR unusedPresentMode,
                                         int64_t inFlightFrames, VkSwapchainKHR oldSwapchain);

// Advances to the next slot (also when acquiring fails), waits for its fence and acquires
// an image: the slot's command buffer, or none when acquiring did not succeed. An image
// acquired as suboptimal also gives none, but is first presented cleared (not counted in
// framesRendered), so that it and the slot's semaphore are free again for the next frames.
std::optional<VkCommandBuffer> nextFrame(Swapchain& swapchain);

// The framebuffer of the last acquired image.
const Framebuffer& currentFramebuffer(const Swapchain& swapchain);

// Submits the slot's command buffer and presents the acquired image; true when presenting
// succeeded.
bool swap(Swapchain& swapchain);

// A new swapchain from the stored creation values with this one as the old swapchain; the
// old one is left for the caller to destroy.
std::optional<Swapchain> recreate(const Swapchain& swapchain);

// Puts a swapchain recreated from this one in its place, waits for the device to be idle
// and destroys the old one; true when that happened. Without a new swapchain the old one
// stays in use, untouched.
bool replace(Swapchain& swapchain);

void destroy(Swapchain& swapchain);

}  // namespace orvelt
