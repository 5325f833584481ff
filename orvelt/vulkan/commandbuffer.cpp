/*
 * Creates command pools whose buffers can be reset one by one, and runs one-time GPU work
 * synchronously. runOneTimeCommands finds a queue and makes a one-buffer pool on that queue's
 * family. It records the caller's commands between begin and end, submits without a fence and
 * blocks in vkQueueWaitIdle. The pool is destroyed whether or not a step threw.
 */
#include "orvelt/vulkan/commandbuffer.hpp"

#include "orvelt/support/errors.hpp"
#include "orvelt/vulkan/results.hpp"

namespace orvelt {

CommandBufferPool createCommandBufferPool(const Device& device, const QueueFamily& family,
                                          uint32_t nBuffers) {
    ORVELT_ASSERT(valid(device.vk), "commandbuffer(13, 10)", "device.vk.valid");
    VkCommandPoolCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO,
        .pNext = nullptr,
        .flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT,
        .queueFamilyIndex = family.index,
    };
    CommandBufferPool result;
    result.family = family;
    result.device = device;
    checkResult(vkCreateCommandPool(device.vk, &info, nullptr, &result.vk), "vkCreateCommandPool");

    VkCommandBufferAllocateInfo allocateInfo{
        .sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
        .pNext = nullptr,
        .commandPool = result.vk,
        .level = VK_COMMAND_BUFFER_LEVEL_PRIMARY,
        .commandBufferCount = nBuffers,
    };
    result.buffers.resize(nBuffers);
    // If allocation fails, the pool is destroyed first, so the failure reaches checkResult with
    // nothing left behind.
    VkResult allocated = vkAllocateCommandBuffers(device.vk, &allocateInfo, result.buffers.data());
    if (allocated != VK_SUCCESS) {
        vkDestroyCommandPool(device.vk, result.vk, nullptr);
        checkResult(allocated, "vkAllocateCommandBuffers");
    }
    return result;
}

void destroy(CommandBufferPool& commandpool) {
    ORVELT_ASSERT(valid(commandpool.device.vk), "commandbuffer(67, 10)", "commandpool.device.vk.valid");
    ORVELT_ASSERT(valid(commandpool.vk), "commandbuffer(68, 10)", "commandpool.vk.valid");
    vkDestroyCommandPool(commandpool.device.vk, commandpool.vk, nullptr);
    // Destroying the pool frees all its command buffers. The reset makes a repeated destroy fail
    // the assertion.
    reset(commandpool.vk);
}

std::optional<Queue> oneTimeCommandsQueue(const Device& device, bool needsTransfer) {
    for (const auto& entry : device.queues) {
        // Returns a copy of the first match. An empty result becomes an Exception in
        // runOneTimeCommands.
        if (!needsTransfer || canDoTransfer(entry.value.family)) return entry.value;
    }
    return std::nullopt;
}

void runOneTimeCommands(const Device& device, bool needsTransfer,
                        const std::function<void(VkCommandBuffer)>& record,
                        std::string_view deviceCondition) {
    // The failure names the caller's expression rather than this function's own, for example
    // src.device.vk.valid for a buffer copy.
    if (!valid(device.vk)) [[unlikely]]
        failAssertion("commandbuffer(34, 10)", deviceCondition, "");
    std::optional<Queue> queue = oneTimeCommandsQueue(device, needsTransfer);
    if (!queue) throw Exception("No queue that supports buffer transfer");

    CommandBufferPool pool = createCommandBufferPool(device, queue->family, 1);
    VkCommandBuffer commandBuffer = pool.buffers[0];
    try {
        VkCommandBufferBeginInfo beginInfo{
            .sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO,
            .pNext = nullptr,
            .flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT,
            .pInheritanceInfo = nullptr,
        };
        vkBeginCommandBuffer(commandBuffer, &beginInfo);
        record(commandBuffer);
        vkEndCommandBuffer(commandBuffer);

        VkSubmitInfo submitInfo{
            .sType = VK_STRUCTURE_TYPE_SUBMIT_INFO,
            .pNext = nullptr,
            .waitSemaphoreCount = 0,
            .pWaitSemaphores = nullptr,
            .pWaitDstStageMask = nullptr,
            .commandBufferCount = 1,
            .pCommandBuffers = &commandBuffer,
            .signalSemaphoreCount = 0,
            .pSignalSemaphores = nullptr,
        };
        checkResult(vkQueueSubmit(queue->vk, 1, &submitInfo, VK_NULL_HANDLE), "vkQueueSubmit");
        // Waiting for the whole queue to go idle is what lets the pool be destroyed right after
        // and lets callers use the results on return. It also waits for any other work on that
        // queue.
        vkQueueWaitIdle(queue->vk);
    } catch (...) {
        destroy(pool);
        throw;
    }
    destroy(pool);
}

}  // namespace orvelt
