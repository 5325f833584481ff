#pragma once
// A triangle scene on the window's swapchain, drawn frame by frame the way the renderer
// does it: the forward render pass of the test shaders, two frames in flight, and the
// swapchain replaced when a frame fails. Shared by the swapchain tests and the frame-loop
// benchmark.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvelt/core/vector.hpp"
#include "orvelt/core/vulkanapi.hpp"
#include "orvelt/vulkan/buffer.hpp"
#include "orvelt/vulkan/device.hpp"
#include "orvelt/vulkan/physicaldevice.hpp"
#include "orvelt/vulkan/renderpass.hpp"
#include "orvelt/vulkan/shader.hpp"
#include "orvelt/vulkan/swapchain.hpp"

#include "vulkan/frame_shaders.hpp"

namespace orvelt::testing {

inline ShaderCode triangleVertexCode() {
    ShaderCode code;
    code.binary.assign(std::begin(shaders::triangle_vert), std::end(shaders::triangle_vert));
    code.stage = VK_SHADER_STAGE_VERTEX_BIT;
    code.entrypoint = "main";
    code.inputs = {ShaderAttribute{.name = "position", .thetype = DataType::Vec3F32},
                   ShaderAttribute{.name = "color", .thetype = DataType::Vec4F32}};
    code.outputs = {ShaderAttribute{.name = "fragColor", .thetype = DataType::Vec4F32}};
    return code;
}

inline ShaderCode triangleFragmentCode() {
    ShaderCode code;
    code.binary.assign(std::begin(shaders::triangle_frag), std::end(shaders::triangle_frag));
    code.stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    code.entrypoint = "main";
    code.inputs = {ShaderAttribute{.name = "fragColor", .thetype = DataType::Vec4F32}};
    code.outputs = {ShaderAttribute{.name = "outColor", .thetype = DataType::Vec4F32}};
    return code;
}

inline const Vec4f CLEAR_COLOR = {0.01f, 0.01f, 0.01f, 1.0f};

// Triangles drawn one vkCmdDraw each, the first one large and centred, the others small
// and spread over the window, into the forward render pass of the test shaders.
struct TriangleFrames {
    Device device;
    RenderPass renderPass;
    Swapchain swapchain;
    Buffer positions;
    Buffer colors;
    uint32_t triangles = 0;
    int64_t replacements = 0;         // swapchains put in place after a failed frame
    int64_t failedAcquisitions = 0;
    int64_t failedPresentations = 0;
};

inline TriangleFrames makeTriangleFrames(const Device& device, uint32_t triangles, Vec4f color) {
    TriangleFrames frames;
    frames.device = device;
    frames.triangles = triangles;
    frames.renderPass = simpleForwardRenderPass(device, triangleVertexCode(), triangleFragmentCode(), 2,
                                                VK_FORMAT_UNDEFINED, CLEAR_COLOR);
    VkSurfaceFormatKHR format = filterSurfaceFormat(getSurfaceFormats(device.physicalDevice), VK_FORMAT_B8G8R8A8_SRGB,
                                                    VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
    std::optional<Swapchain> swapchain =
        createSwapchain(device, frames.renderPass.vk, format, firstGraphicsQueue(device)->family, 3,
                        VK_PRESENT_MODE_MAILBOX_KHR, 2, VK_NULL_HANDLE);
    frames.swapchain = *swapchain;

    // Clockwise on the screen (y grows downwards), so the back-face culling keeps it.
    std::vector<Vec3f> positions = {{0.0f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
    for (uint32_t i = 1; i < triangles; ++i) {
        float x = -0.9f + 0.18f * static_cast<float>(i % 10);
        float y = -0.9f + 0.18f * static_cast<float>((i / 10) % 10);
        positions.insert(positions.end(), {{x, y, 0.0f}, {x + 0.05f, y + 0.05f, 0.0f}, {x - 0.05f, y + 0.05f, 0.0f}});
    }
    std::vector<Vec4f> colors(positions.size(), color);
    uint64_t positionBytes = positions.size() * sizeof(Vec3f);
    uint64_t colorBytes = colors.size() * sizeof(Vec4f);
    frames.positions = createBuffer(device, positionBytes, {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT}, true, false, true);
    setData(frames.positions, positions.data(), positionBytes, 0);
    frames.colors = createBuffer(device, colorBytes, {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT}, true, false, true);
    setData(frames.colors, colors.data(), colorBytes, 0);
    return frames;
}

// The renderer's replacement: a new swapchain from the old one, put in place, the old one
// destroyed once the device is idle; without a new one the old one stays.
inline void replaceSwapchain(TriangleFrames& frames) {
    if (replace(frames.swapchain)) ++frames.replacements;
}

// One frame as the renderer makes it; true when it was presented.
inline bool drawFrame(TriangleFrames& frames) {
    std::optional<VkCommandBuffer> commandBuffer = nextFrame(frames.swapchain);
    if (!commandBuffer) {
        ++frames.failedAcquisitions;
        replaceSwapchain(frames);
        return false;
    }
    beginRenderCommands(*commandBuffer, frames.renderPass, currentFramebuffer(frames.swapchain));
    vkCmdBindPipeline(*commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, frames.renderPass.subpasses[0].pipelines[0].vk);
    VkBuffer buffers[2] = {frames.positions.vk, frames.colors.vk};
    VkDeviceSize offsets[2] = {0, 0};
    vkCmdBindVertexBuffers(*commandBuffer, 0, 2, buffers, offsets);
    for (uint32_t i = 0; i < frames.triangles; ++i) vkCmdDraw(*commandBuffer, 3, 1, 3 * i, 0);
    endRenderCommands(*commandBuffer);
    if (!swap(frames.swapchain)) {
        ++frames.failedPresentations;
        replaceSwapchain(frames);
        return false;
    }
    return true;
}

inline void destroy(TriangleFrames& frames) {
    vkDeviceWaitIdle(frames.device.vk);
    destroy(frames.swapchain);
    destroy(frames.positions);
    destroy(frames.colors);
    destroy(frames.renderPass);
}

}  // namespace orvelt::testing
