/*
 * Builds and drives the window's swapchain, one frame at a time. createSwapchain picks a present
 * mode and an image count from what the surface offers, then makes one view and one framebuffer
 * per image and one fence, two semaphores and one command buffer per in-flight slot. nextFrame
 * moves to the next slot, waits on that slot's fence and acquires an image. submitAndPresent,
 * reached through swap or presentClearedImage, submits the slot's commands and queues the image
 * for presenting. replace builds a new swapchain from the stored creation values and destroys the
 * old one only after the device is idle.
 */
#include "orvelt/vulkan/swapchain.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "orvelt/support/logging.hpp"
#include "orvelt/vulkan/precondition.hpp"
#include "orvelt/vulkan/renderpass.hpp"

namespace orvelt {

namespace {

// Returns the first mode in PRESENTMODES_BY_PREFERENCE that the surface offers. For example, if
// the surface offers FIFO and IMMEDIATE, the result is FIFO. If none of the listed modes is
// offered, the result is IMMEDIATE.
VkPresentModeKHR choosePresentMode(const std::vector<VkPresentModeKHR>& offered) {
    for (VkPresentModeKHR mode : PRESENTMODES_BY_PREFERENCE) {
        if (std::find(offered.begin(), offered.end(), mode) != offered.end()) return mode;
    }
    return VK_PRESENT_MODE_IMMEDIATE_KHR;
}

// The shared-refresh modes use a single image, so they always get 1. Otherwise the wanted count is
// raised to the surface minimum and then lowered to the maximum, where a maximum of 0 means no
// limit. For example, wanted 2 with a minimum of 3 and a maximum of 8 gives 3; wanted 10 with the
// same limits gives 8.
uint32_t chooseImageCount(VkPresentModeKHR mode, uint32_t wanted, const VkSurfaceCapabilitiesKHR& capabilities) {
    if (mode == VK_PRESENT_MODE_SHARED_DEMAND_REFRESH_KHR || mode == VK_PRESENT_MODE_SHARED_CONTINUOUS_REFRESH_KHR)
        return 1;
    uint32_t count = std::max(wanted, capabilities.minImageCount);
    if (capabilities.maxImageCount != 0 && capabilities.maxImageCount < count) count = capabilities.maxImageCount;
    return count;
}

// Submits the current slot's command buffer once its image is available and presents the
// image once the commands are done; the slot's fence is signalled when the GPU finishes.
VkResult submitAndPresent(Swapchain& swapchain) {
    const std::optional<Queue> graphics = firstGraphicsQueue(swapchain.device);
    ORVELT_PRECONDITION(graphics.has_value(), "swapchain.device.firstGraphicsQueue().isSome");
    const std::optional<Queue> presentation = firstPresentationQueue(swapchain.device);
    ORVELT_PRECONDITION(presentation.has_value(), "swapchain.device.firstPresentationQueue().isSome");
    const size_t i = static_cast<size_t>(swapchain.currentInFlight);

    // The wait applies only at colour-attachment output, so earlier pipeline stages can run before
    // the image is available.
    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo submit{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO,
                        .pNext = nullptr,
                        .waitSemaphoreCount = 1,
                        .pWaitSemaphores = &swapchain.imageAvailableSemaphore[i].vk,
                        .pWaitDstStageMask = &waitStage,
                        .commandBufferCount = 1,
                        .pCommandBuffers = &swapchain.commandBufferPool.buffers[i],
                        .signalSemaphoreCount = 1,
                        .pSignalSemaphores = &swapchain.renderFinishedSemaphore[i].vk};
    // The slot's fence is signalled when this submission finishes. nextFrame waits on that fence
    // before it reuses the slot's command buffer and semaphores.
    vkQueueSubmit(graphics->vk, 1, &submit, swapchain.queueFinishedFence[i].vk);

    VkPresentInfoKHR present{.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR,
                             .pNext = nullptr,
                             .waitSemaphoreCount = 1,
                             .pWaitSemaphores = &swapchain.renderFinishedSemaphore[i].vk,
                             .swapchainCount = 1,
                             .pSwapchains = &swapchain.vk,
                             .pImageIndices = &swapchain.currentFramebufferIndex,
                             .pResults = nullptr};
    // Presenting waits on renderFinished, so the image is shown only after the commands that draw
    // it are done. The VkResult is passed back unchanged, so VK_SUBOPTIMAL_KHR also reaches the
    // caller as something other than VK_SUCCESS.
    return vkQueuePresentKHR(presentation->vk, &present);
}

// An image acquired as suboptimal is not drawn, but it must still go back to the
// presentation engine with its semaphore waited on: while no new swapchain can be made the
// old one stays in use, and the slot's semaphore is acquired with again.
void presentClearedImage(Swapchain& swapchain, size_t slot) {
    // nextFrame has just waited on this fence, so it is signalled. It has to be unsignalled again
    // before submitAndPresent hands it to vkQueueSubmit.
    reset(swapchain.queueFinishedFence[slot]);
    const VkCommandBuffer commands = swapchain.commandBufferPool.buffers[slot];
    Subpass clearOnly;
    clearOnly.clearColor = {0.0f, 0.0f, 0.0f, 1.0f};
    // The swapchain's own render pass is wrapped here with one subpass whose only job is to clear
    // to opaque black. The recorded commands therefore clear the acquired image and draw nothing.
    const RenderPass pass{swapchain.renderPass, swapchain.device, {clearOnly}};
    beginRenderCommands(commands, pass, currentFramebuffer(swapchain));
    endRenderCommands(commands);
    // The caller replaces the swapchain whatever presenting gives.
    submitAndPresent(swapchain);
}

}  // namespace

std::optional<Swapchain> createSwapchain(const Device& device, VkRenderPass renderPass,
                                         VkSurfaceFormatKHR surfaceFormat, const QueueFamily& queueFamily,
                                         uint32_t imageCount, VkPresentModeKHR /*unusedPresentMode*/,
                                         int64_t inFlightFrames, VkSwapchainKHR oldSwapchain) {
    ORVELT_PRECONDITION(valid(device.vk), "device.vk.valid");
    ORVELT_PRECONDITION(valid(device.physicalDevice.vk), "device.physicalDevice.vk.valid");
    ORVELT_PRECONDITION(valid(renderPass), "renderPass.valid");
    ORVELT_PRECONDITION(inFlightFrames > 0, "inFlightFrames > 0");
    // The surface is queried again on every creation, so each recreate picks up the window's
    // current size and transform.
    const VkSurfaceCapabilitiesKHR capabilities = getSurfaceCapabilities(device.physicalDevice);
    const VkExtent2D extent = capabilities.currentExtent;
    // A width or height of 0 returns none before any Vulkan object exists, so there is nothing to
    // clean up.
    if (extent.width == 0 || extent.height == 0) return std::nullopt;

    const VkPresentModeKHR presentMode = choosePresentMode(getSurfacePresentModes(device.physicalDevice));
    VkSwapchainCreateInfoKHR info{.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR,
                                  .pNext = nullptr,
                                  .flags = 0,
                                  .surface = device.physicalDevice.surface,
                                  .minImageCount = chooseImageCount(presentMode, imageCount, capabilities),
                                  .imageFormat = surfaceFormat.format,
                                  .imageColorSpace = surfaceFormat.colorSpace,
                                  .imageExtent = extent,
                                  .imageArrayLayers = 1,
                                  .imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                                  .imageSharingMode = VK_SHARING_MODE_EXCLUSIVE,
                                  .queueFamilyIndexCount = 0,
                                  .pQueueFamilyIndices = nullptr,
                                  .preTransform = capabilities.currentTransform,
                                  .compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR,
                                  .presentMode = presentMode,
                                  .clipped = VK_TRUE,
                                  .oldSwapchain = oldSwapchain};
    Swapchain result;
    // If creation fails, result holds no handles yet, so returning none leaves nothing behind.
    if (vkCreateSwapchainKHR(device.vk, &info, nullptr, &result.vk) != VK_SUCCESS) return std::nullopt;
    result.device = device;
    result.dimension = TVec2<uint32_t>{extent.width, extent.height};
    result.renderPass = renderPass;
    result.surfaceFormat = surfaceFormat;
    result.queueFamily = queueFamily;
    // imageCount keeps the value the caller asked for, so recreate asks for the same count again.
    // nImages, set below, holds what the driver actually made.
    result.imageCount = imageCount;
    result.inFlightFrames = inFlightFrames;

    uint32_t count = 0;
    // This is the usual two-call pattern: the first call gets the count and the second fills the
    // vector. The resize keeps only as many entries as the second call reported.
    vkGetSwapchainImagesKHR(device.vk, result.vk, &count, nullptr);
    std::vector<VkImage> images(count);
    vkGetSwapchainImagesKHR(device.vk, result.vk, &count, images.data());
    images.resize(count);
    result.nImages = count;
    for (VkImage handle : images) {
        // The images belong to the swapchain: the wrapper has no size and no memory.
        VulkanImage image;
        image.device = device;
        image.vk = handle;
        image.format = surfaceFormat.format;
        result.imageviews.push_back(createImageView(image, VK_IMAGE_VIEW_TYPE_2D, 0, 1, 0, 1));
        result.framebuffers.push_back(createFramebuffer(device, renderPass, {result.imageviews.back()}, result.dimension));
    }
    // Each slot gets its own fence and pair of semaphores, and all of these vectors are indexed by
    // currentInFlight. Fences start signalled, so the first wait on each slot returns at once.
    for (int64_t slot = 0; slot < inFlightFrames; ++slot) {
        result.queueFinishedFence.push_back(createFence(device));
        result.imageAvailableSemaphore.push_back(createSemaphore(device));
        result.renderFinishedSemaphore.push_back(createSemaphore(device));
    }
    // The pool makes one buffer per slot, and buffers[i] belongs to slot i.
    result.commandBufferPool = createCommandBufferPool(device, queueFamily, inFlightFrames);
    ORVELT_LOG(Level::Debug, "Created swapchain with: " + std::to_string(result.nImages) + " framebuffers, " +
                                 std::to_string(inFlightFrames) + " in-flight frames, " +
                                 std::to_string(extent.width) + "x" + std::to_string(extent.height));
    return result;
}

std::optional<VkCommandBuffer> nextFrame(Swapchain& swapchain) {
    ORVELT_PRECONDITION(valid(swapchain.device.vk), "swapchain.device.vk.valid");
    ORVELT_PRECONDITION(valid(swapchain.vk), "swapchain.vk.valid");
    // The slot advances before anything can fail, so a failed acquire still uses up a slot. With a
    // starting value of 0 and inFlightFrames of 2, the slots run 1, 0, 1, and so on.
    swapchain.currentInFlight = (swapchain.currentInFlight + 1) % swapchain.inFlightFrames;
    const size_t slot = static_cast<size_t>(swapchain.currentInFlight);
    // This blocks until the GPU has finished the last submission made from this slot. Only then
    // can its command buffer be recorded again.
    wait(swapchain.queueFinishedFence[slot]);
    VkResult acquired = vkAcquireNextImageKHR(swapchain.device.vk, swapchain.vk, std::numeric_limits<uint64_t>::max(),
                                              swapchain.imageAvailableSemaphore[slot].vk, VK_NULL_HANDLE,
                                              &swapchain.currentFramebufferIndex);
    // On a suboptimal acquire the image is already acquired and its semaphore will be signalled.
    // So the image is presented cleared instead of being dropped, and the caller is told that no
    // frame is available.
    if (acquired == VK_SUBOPTIMAL_KHR) {
        presentClearedImage(swapchain, slot);
        return std::nullopt;
    }
    // The fence stays signalled, so the next use of this slot does not wait for a
    // submission that never happened.
    if (acquired != VK_SUCCESS) return std::nullopt;
    // The fence is reset only after a successful acquire, because that is the only path here that
    // leads to a submission that signals it again.
    reset(swapchain.queueFinishedFence[slot]);
    return swapchain.commandBufferPool.buffers[slot];
}

const Framebuffer& currentFramebuffer(const Swapchain& swapchain) {
    ORVELT_PRECONDITION(valid(swapchain.device.vk), "swapchain.device.vk.valid");
    ORVELT_PRECONDITION(valid(swapchain.vk), "swapchain.vk.valid");
    // The index comes from the last acquire, so this call is only meaningful between a successful
    // nextFrame and swap.
    return swapchain.framebuffers[swapchain.currentFramebufferIndex];
}

bool swap(Swapchain& swapchain) {
    ORVELT_PRECONDITION(valid(swapchain.device.vk), "swapchain.device.vk.valid");
    ORVELT_PRECONDITION(valid(swapchain.vk), "swapchain.vk.valid");
    // Any result other than VK_SUCCESS, including VK_SUBOPTIMAL_KHR, returns false and tells the
    // caller to replace the swapchain. framesRendered does not change in that case.
    if (submitAndPresent(swapchain) != VK_SUCCESS) return false;
    swapchain.framesRendered += 1;
    return true;
}

std::optional<Swapchain> recreate(const Swapchain& swapchain) {
    ORVELT_PRECONDITION(valid(swapchain.vk), "swapchain.vk.valid");
    ORVELT_PRECONDITION(valid(swapchain.device.vk), "swapchain.device.vk.valid");
    // The current swapchain is passed as oldSwapchain. createSwapchain ignores the present-mode
    // argument, so the mode is chosen from the surface again.
    return createSwapchain(swapchain.device, swapchain.renderPass, swapchain.surfaceFormat, swapchain.queueFamily,
                           swapchain.imageCount, VK_PRESENT_MODE_MAILBOX_KHR, swapchain.inFlightFrames, swapchain.vk);
}

bool replace(Swapchain& swapchain) {
    std::optional<Swapchain> fresh = recreate(swapchain);
    if (!fresh) return false;
    // old copies the handles, so after the assignment the old Vulkan objects can still be reached
    // through it for destruction.
    Swapchain old = swapchain;
    swapchain = *fresh;
    // Destroying the old framebuffers, fences and command buffers while queued work may still use
    // them would be invalid, so the device has to be idle first.
    vkDeviceWaitIdle(swapchain.device.vk);
    destroy(old);
    return true;
}

// The per-slot loop takes its count from the fences, so it relies on all three per-slot vectors
// having the same length, as createSwapchain makes them. The swapchain itself is destroyed last,
// after the views and framebuffers built on its images.
void destroy(Swapchain& swapchain) {
    ORVELT_PRECONDITION(valid(swapchain.vk), "swapchain.vk.valid");
    ORVELT_PRECONDITION(valid(swapchain.commandBufferPool.vk), "swapchain.commandBufferPool.vk.valid");
    for (ImageView& imageview : swapchain.imageviews) {
        ORVELT_PRECONDITION(valid(imageview.vk), "imageview.vk.valid");
        destroy(imageview);
    }
    for (Framebuffer& framebuffer : swapchain.framebuffers) {
        ORVELT_PRECONDITION(valid(framebuffer.vk), "framebuffer.vk.valid");
        destroy(framebuffer);
    }
    destroy(swapchain.commandBufferPool);
    for (size_t i = 0; i < swapchain.queueFinishedFence.size(); ++i) {
        ORVELT_PRECONDITION(valid(swapchain.queueFinishedFence[i].vk), "swapchain.queueFinishedFence[i].vk.valid");
        ORVELT_PRECONDITION(valid(swapchain.imageAvailableSemaphore[i].vk),
                            "swapchain.imageAvailableSemaphore[i].vk.valid");
        ORVELT_PRECONDITION(valid(swapchain.renderFinishedSemaphore[i].vk),
                            "swapchain.renderFinishedSemaphore[i].vk.valid");
        destroy(swapchain.queueFinishedFence[i]);
        destroy(swapchain.imageAvailableSemaphore[i]);
        destroy(swapchain.renderFinishedSemaphore[i]);
    }
    vkDestroySwapchainKHR(swapchain.device.vk, swapchain.vk, nullptr);
    // The null handle makes the valid(swapchain.vk) preconditions in the other functions reject
    // any later use of this value.
    swapchain.vk = VK_NULL_HANDLE;
}

}  // namespace orvelt
