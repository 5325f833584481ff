#pragma once
// Fences and semaphores that pace the swapchain's frames in flight.

#include "orvelt/core/vulkanapi.hpp"
#include "orvelt/vulkan/device.hpp"

namespace orvelt {

struct Fence {
    VkFence vk = VK_NULL_HANDLE;
    Device device;
};

struct Semaphore {
    VkSemaphore vk = VK_NULL_HANDLE;
    Device device;
};

// Created signalled, so that the first wait on a slot never submitted returns at once.
Fence createFence(const Device& device);
Semaphore createSemaphore(const Device& device);

// Blocks without time-out until the fence is signalled.
void wait(const Fence& fence);
void reset(const Fence& fence);

void destroy(Fence& fence);
void destroy(Semaphore& semaphore);

}  // namespace orvelt
