#pragma once
// Framebuffers over image views, one per swapchain image.

#include <cstdint>
#include <vector>

#include "orvelt/core/vector.hpp"
#include "orvelt/core/vulkanapi.hpp"
#include "orvelt/vulkan/device.hpp"
#include "orvelt/vulkan/image.hpp"

namespace orvelt {

struct Framebuffer {
    Device device;
    VkFramebuffer vk = VK_NULL_HANDLE;
    TVec2<uint32_t> dimension{};  // width, height
};

Framebuffer createFramebuffer(const Device& device, VkRenderPass renderpass,
                              const std::vector<ImageView>& attachments, TVec2<uint32_t> dimension);
void destroy(Framebuffer& framebuffer);

}  // namespace orvelt
