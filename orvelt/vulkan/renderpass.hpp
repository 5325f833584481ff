#pragma once
// Render passes with their subpasses, each subpass carrying its clear colour and the
// pipelines drawn in it, and the commands that open and close a frame's render pass.

#include <cstdint>
#include <optional>
#include <vector>

#include "orvelt/core/vector.hpp"
#include "orvelt/core/vulkanapi.hpp"
#include "orvelt/vulkan/device.hpp"
#include "orvelt/vulkan/framebuffer.hpp"
#include "orvelt/vulkan/pipeline.hpp"
#include "orvelt/vulkan/shader.hpp"

namespace orvelt {

struct Subpass {
    Vec4f clearColor{};
    VkPipelineBindPoint pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    VkSubpassDescriptionFlags flags = 0;
    std::vector<VkAttachmentReference> inputs;
    std::vector<VkAttachmentReference> outputs;
    std::vector<VkAttachmentReference> resolvers;
    std::optional<VkAttachmentReference> depthStencil;
    std::vector<uint32_t> preserves;
    std::vector<Pipeline> pipelines;  // in drawing order; owned by the render pass
};

struct RenderPass {
    VkRenderPass vk = VK_NULL_HANDLE;
    Device device;
    std::vector<Subpass> subpasses;
};

RenderPass createRenderPass(const Device& device, const std::vector<VkAttachmentDescription>& attachments,
                            const std::vector<Subpass>& subpasses,
                            const std::vector<VkSubpassDependency>& dependencies);

// A colour attachment of the given format, cleared when the render pass begins, kept
// when it ends and left ready to present: what a swapchain image is drawn as.
VkAttachmentDescription presentableColorAttachment(VkFormat format);

// One colour attachment cleared to `clearColor` and left ready to present, one subpass
// holding the pipeline of the two shaders. VK_FORMAT_UNDEFINED picks the surface's
// B8G8R8A8_SRGB format. `pipelineParameter` is handed on to createPipeline.
RenderPass simpleForwardRenderPass(const Device& device, const ShaderCode& vertexCode, const ShaderCode& fragmentCode,
                                   int64_t pipelineParameter, VkFormat format, Vec4f clearColor);

// Resets and begins the command buffer, begins the render pass on the framebuffer and sets
// the viewport and scissor to the framebuffer's whole area.
void beginRenderCommands(VkCommandBuffer commandBuffer, const RenderPass& renderpass, const Framebuffer& framebuffer);
void endRenderCommands(VkCommandBuffer commandBuffer);

// Destroys the render pass, then its subpasses' pipelines.
void destroy(RenderPass& renderPass);

}  // namespace orvelt
