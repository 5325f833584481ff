/*
 * Creates, waits on, resets and destroys the fences and semaphores that pace the swapchain's
 * in-flight slots. Each object carries its Device, so wait, reset and destroy need nothing else.
 */
#include "orvelt/vulkan/syncing.hpp"

#include <cstdint>
#include <limits>

#include "orvelt/vulkan/precondition.hpp"

namespace orvelt {

Fence createFence(const Device& device) {
    ORVELT_PRECONDITION(valid(device.vk), "device.vk.valid");
    Fence result{.vk = VK_NULL_HANDLE, .device = device};
    VkFenceCreateInfo info{.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO,
                           .pNext = nullptr,
                           .flags = VK_FENCE_CREATE_SIGNALED_BIT};
    vkCreateFence(device.vk, &info, nullptr, &result.vk);
    return result;
}

Semaphore createSemaphore(const Device& device) {
    ORVELT_PRECONDITION(valid(device.vk), "device.vk.valid");
    Semaphore result{.vk = VK_NULL_HANDLE, .device = device};
    // These are plain binary semaphores with no flags. The swapchain uses them to order acquire,
    // submit and present on the GPU.
    VkSemaphoreCreateInfo info{.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, .pNext = nullptr, .flags = 0};
    vkCreateSemaphore(device.vk, &info, nullptr, &result.vk);
    return result;
}

void wait(const Fence& fence) {
    ORVELT_PRECONDITION(valid(fence.device.vk), "fence.device.vk.valid");
    ORVELT_PRECONDITION(valid(fence.vk), "fence.vk.valid");
    // With a single fence the wait-all flag makes no difference. The maximum timeout means the
    // call returns only once the fence is signalled.
    vkWaitForFences(fence.device.vk, 1, &fence.vk, VK_FALSE, std::numeric_limits<uint64_t>::max());
}

void reset(const Fence& fence) {
    ORVELT_PRECONDITION(valid(fence.device.vk), "fence.device.vk.valid");
    ORVELT_PRECONDITION(valid(fence.vk), "fence.vk.valid");
    // The fence must be reset before it is handed to another submission, because a submission
    // cannot be given a fence that is already signalled.
    vkResetFences(fence.device.vk, 1, &fence.vk);
}

void destroy(Fence& fence) {
    ORVELT_PRECONDITION(valid(fence.device.vk), "fence.device.vk.valid");
    ORVELT_PRECONDITION(valid(fence.vk), "fence.vk.valid");
    vkDestroyFence(fence.device.vk, fence.vk, nullptr);
    reset(fence.vk);
}

void destroy(Semaphore& semaphore) {
    ORVELT_PRECONDITION(valid(semaphore.device.vk), "semaphore.device.vk.valid");
    ORVELT_PRECONDITION(valid(semaphore.vk), "semaphore.vk.valid");
    vkDestroySemaphore(semaphore.device.vk, semaphore.vk, nullptr);
    reset(semaphore.vk);
}

}  // namespace orvelt
