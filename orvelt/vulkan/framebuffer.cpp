/*
 * Creates and destroys framebuffers for a render pass. createFramebuffer checks the device, the
 * render pass and every attachment view, then collects the view handles in the given order. The
 * result keeps its own copy of the device and dimension, so destroy needs no other argument. The
 * framebuffer always has a single layer.
 */
#include "orvelt/vulkan/framebuffer.hpp"

#include "orvelt/vulkan/precondition.hpp"

namespace orvelt {

Framebuffer createFramebuffer(const Device& device, VkRenderPass renderpass,
                              const std::vector<ImageView>& attachments, TVec2<uint32_t> dimension) {
    ORVELT_PRECONDITION(valid(device.vk), "device.vk.valid");
    ORVELT_PRECONDITION(valid(renderpass), "renderpass.valid");
    std::vector<VkImageView> views;
    views.reserve(attachments.size());
    // The order of the views is the attachment order: view i serves attachment i of the render
    // pass.
    for (const ImageView& a : attachments) {
        ORVELT_PRECONDITION(valid(a.vk), "a.vk.valid");
        views.push_back(a.vk);
    }
    // The handle starts null and is filled in by vkCreateFramebuffer below.
    Framebuffer result{.device = device, .vk = VK_NULL_HANDLE, .dimension = dimension};
    VkFramebufferCreateInfo info{.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO,
                                 .pNext = nullptr,
                                 .flags = 0,
                                 .renderPass = renderpass,
                                 .attachmentCount = static_cast<uint32_t>(views.size()),
                                 .pAttachments = views.empty() ? nullptr : views.data(),
                                 .width = dimension[0],
                                 .height = dimension[1],
                                 .layers = 1};
    vkCreateFramebuffer(device.vk, &info, nullptr, &result.vk);
    return result;
}

void destroy(Framebuffer& framebuffer) {
    // Both handles must still be valid, so the framebuffer has to be destroyed before its device.
    ORVELT_PRECONDITION(valid(framebuffer.device.vk), "framebuffer.device.vk.valid");
    ORVELT_PRECONDITION(valid(framebuffer.vk), "framebuffer.vk.valid");
    vkDestroyFramebuffer(framebuffer.device.vk, framebuffer.vk, nullptr);
    reset(framebuffer.vk);
}

}  // namespace orvelt
