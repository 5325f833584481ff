#pragma once
// Command pools, and the one-time submission through which every upload reaches the GPU:
// record, submit, wait until the queue is idle, destroy the pool.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "orvelt/core/vulkanapi.hpp"
#include "orvelt/vulkan/device.hpp"
#include "orvelt/vulkan/physicaldevice.hpp"

namespace orvelt {

struct CommandBufferPool {
    Device device{};
    VkCommandPool vk = VK_NULL_HANDLE;
    QueueFamily family{};
    // Primary buffers, freed with the pool, never one by one.
    std::vector<VkCommandBuffer> buffers{};
};

CommandBufferPool createCommandBufferPool(const Device& device, const QueueFamily& family,
                                          uint32_t nBuffers);
void destroy(CommandBufferPool& commandpool);

// The queue a one-time submission runs on: the first of the device's queue table (in its
// iteration order) whose family can transfer, or with needsTransfer false simply the first.
std::optional<Queue> oneTimeCommandsQueue(const Device& device, bool needsTransfer);

// Records `record` into a fresh command buffer, submits it and returns once the queue is
// idle. `deviceCondition` is the caller's text for the device check ("src.device.vk.valid").
void runOneTimeCommands(const Device& device, bool needsTransfer,
                        const std::function<void(VkCommandBuffer)>& record,
                        std::string_view deviceCondition = "device.vk.valid");

}  // namespace orvelt
