/*
 * Creates Vulkan render passes from Subpass records and records the opening and closing of a
 * frame's pass. createRenderPass copies the subpasses into the result and translates them into
 * Vulkan descriptions. simpleForwardRenderPass builds the common case of one presentable colour
 * attachment and one subpass, then adds a pipeline created against the new pass handle. The
 * RenderPass keeps those pipelines, so destroy releases them with the pass. beginRenderCommands
 * must be followed by endRenderCommands on the same command buffer, with drawing recorded between
 * them.
 */
#include "orvelt/vulkan/renderpass.hpp"

#include "orvelt/vulkan/physicaldevice.hpp"
#include "orvelt/vulkan/precondition.hpp"

namespace orvelt {

namespace {

// Gives Vulkan a null pointer for an empty list, matching a count of zero, rather than data() of
// an empty vector.
template <class T>
const T* firstOrNull(const std::vector<T>& items) {
    return items.empty() ? nullptr : items.data();
}

}  // namespace

RenderPass createRenderPass(const Device& device, const std::vector<VkAttachmentDescription>& attachments,
                            const std::vector<Subpass>& subpasses,
                            const std::vector<VkSubpassDependency>& dependencies) {
    ORVELT_PRECONDITION(valid(device.vk), "device.vk.valid");
    // The descriptions built below point into result.subpasses, which stay alive through
    // vkCreateRenderPass.
    RenderPass result{.vk = VK_NULL_HANDLE, .device = device, .subpasses = subpasses};
    std::vector<VkSubpassDescription> descriptions;
    descriptions.reserve(result.subpasses.size());
    for (const Subpass& s : result.subpasses) {
        // Vulkan reads pResolveAttachments with colorAttachmentCount entries, so resolvers must be
        // empty or as long as outputs. A set depthStencil is passed by address into the stored
        // copy.
        descriptions.push_back(VkSubpassDescription{
            .flags = s.flags,
            .pipelineBindPoint = s.pipelineBindPoint,
            .inputAttachmentCount = static_cast<uint32_t>(s.inputs.size()),
            .pInputAttachments = firstOrNull(s.inputs),
            .colorAttachmentCount = static_cast<uint32_t>(s.outputs.size()),
            .pColorAttachments = firstOrNull(s.outputs),
            .pResolveAttachments = firstOrNull(s.resolvers),
            .pDepthStencilAttachment = s.depthStencil ? &*s.depthStencil : nullptr,
            .preserveAttachmentCount = static_cast<uint32_t>(s.preserves.size()),
            .pPreserveAttachments = firstOrNull(s.preserves)});
    }
    VkRenderPassCreateInfo info{.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO,
                                .pNext = nullptr,
                                .flags = 0,
                                .attachmentCount = static_cast<uint32_t>(attachments.size()),
                                .pAttachments = firstOrNull(attachments),
                                .subpassCount = static_cast<uint32_t>(descriptions.size()),
                                .pSubpasses = firstOrNull(descriptions),
                                .dependencyCount = static_cast<uint32_t>(dependencies.size()),
                                .pDependencies = firstOrNull(dependencies)};
    // The handle lands in result.vk; the subpass records, with their clear colours and pipelines,
    // go back with the returned value.
    vkCreateRenderPass(device.vk, &info, nullptr, &result.vk);
    return result;
}

VkAttachmentDescription presentableColorAttachment(VkFormat format) {
    // An UNDEFINED initial layout lets old contents be discarded, and the CLEAR load op overwrites
    // them anyway.
    return VkAttachmentDescription{.flags = 0,
                                   .format = format,
                                   .samples = VK_SAMPLE_COUNT_1_BIT,
                                   .loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR,
                                   .storeOp = VK_ATTACHMENT_STORE_OP_STORE,
                                   .stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                   .stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE,
                                   .initialLayout = VK_IMAGE_LAYOUT_UNDEFINED,
                                   .finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR};
}

RenderPass simpleForwardRenderPass(const Device& device, const ShaderCode& vertexCode, const ShaderCode& fragmentCode,
                                   int64_t pipelineParameter, VkFormat format, Vec4f clearColor) {
    ORVELT_PRECONDITION(valid(device.vk), "device.vk.valid");
    // The single fragment output writes the single colour attachment, referenced below as index 0.
    ORVELT_PRECONDITION(fragmentCode.outputs.size() == 1, "fragmentCode.outputs.len == 1");
    if (format == VK_FORMAT_UNDEFINED) {
        format = filterSurfaceFormat(getSurfaceFormats(device.physicalDevice), VK_FORMAT_B8G8R8A8_SRGB,
                                     VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
                     .format;
    }
    std::vector<VkAttachmentDescription> attachments = {presentableColorAttachment(format)};
    Subpass forward;
    forward.clearColor = clearColor;
    forward.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    forward.flags = 0;
    forward.outputs = {VkAttachmentReference{.attachment = 0, .layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL}};
    // Subpass 0's colour writes wait on the colour-attachment-output stage of work submitted
    // before the pass.
    std::vector<VkSubpassDependency> dependencies = {
        VkSubpassDependency{.srcSubpass = VK_SUBPASS_EXTERNAL,
                            .dstSubpass = 0,
                            .srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                            .dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                            .srcAccessMask = 0,
                            .dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                            .dependencyFlags = 0}};
    // The pass is created first because the pipeline needs its handle; subpass index 0 is the
    // forward subpass.
    RenderPass result = createRenderPass(device, attachments, {forward}, dependencies);
    result.subpasses[0].pipelines.push_back(
        createPipeline(device, result.vk, vertexCode, fragmentCode, pipelineParameter, 0));
    return result;
}

void beginRenderCommands(VkCommandBuffer commandBuffer, const RenderPass& renderpass, const Framebuffer& framebuffer) {
    ORVELT_PRECONDITION(valid(commandBuffer), "commandBuffer.valid");
    ORVELT_PRECONDITION(valid(renderpass.vk), "renderpass.vk.valid");
    ORVELT_PRECONDITION(valid(framebuffer.vk), "framebuffer.vk.valid");
    const uint32_t w = framebuffer.dimension[0];
    const uint32_t h = framebuffer.dimension[1];

    // One clear value per subpass, in subpass order. Vulkan reads them by attachment index, so in
    // the forward pass attachment 0 is cleared to subpass 0's colour.
    std::vector<VkClearValue> clearValues;
    clearValues.reserve(renderpass.subpasses.size());
    for (const Subpass& s : renderpass.subpasses) {
        VkClearValue value{};
        value.color.float32[0] = s.clearColor[0];
        value.color.float32[1] = s.clearColor[1];
        value.color.float32[2] = s.clearColor[2];
        value.color.float32[3] = s.clearColor[3];
        clearValues.push_back(value);
    }

    // The buffer is reset and recorded again from its start on each call.
    vkResetCommandBuffer(commandBuffer, 0);
    VkCommandBufferBeginInfo beginInfo{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO,
                                       .pNext = nullptr,
                                       .flags = 0,
                                       .pInheritanceInfo = nullptr};
    vkBeginCommandBuffer(commandBuffer, &beginInfo);
    VkRenderPassBeginInfo passInfo{.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO,
                                   .pNext = nullptr,
                                   .renderPass = renderpass.vk,
                                   .framebuffer = framebuffer.vk,
                                   .renderArea = VkRect2D{.offset = {0, 0}, .extent = {w, h}},
                                   .clearValueCount = static_cast<uint32_t>(clearValues.size()),
                                   .pClearValues = firstOrNull(clearValues)};
    vkCmdBeginRenderPass(commandBuffer, &passInfo, VK_SUBPASS_CONTENTS_INLINE);
    // Pipelines from createPipeline declare viewport and scissor dynamic, so both are set here. An
    // 800 by 600 framebuffer gets a viewport and a scissor from (0,0) to (800,600), with depth 0
    // to 1.
    VkViewport viewport{.x = 0.0f,
                        .y = 0.0f,
                        .width = static_cast<float>(w),
                        .height = static_cast<float>(h),
                        .minDepth = 0.0f,
                        .maxDepth = 1.0f};
    vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
    VkRect2D scissor{.offset = {0, 0}, .extent = {w, h}};
    vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
}

// Closes the render pass, then the command buffer, leaving the buffer ready to submit.
void endRenderCommands(VkCommandBuffer commandBuffer) {
    vkCmdEndRenderPass(commandBuffer);
    vkEndCommandBuffer(commandBuffer);
}

// The pass handle is destroyed and reset before the pipelines; the subpasses are cleared
// afterwards, leaving no pipeline records behind.
void destroy(RenderPass& renderPass) {
    ORVELT_PRECONDITION(valid(renderPass.device.vk), "renderPass.device.vk.valid");
    ORVELT_PRECONDITION(valid(renderPass.vk), "renderPass.vk.valid");
    vkDestroyRenderPass(renderPass.device.vk, renderPass.vk, nullptr);
    reset(renderPass.vk);
    for (Subpass& s : renderPass.subpasses) {
        for (Pipeline& p : s.pipelines) destroy(p);
    }
    renderPass.subpasses.clear();
}

}  // namespace orvelt
