#pragma once
// Shader modules made from precompiled SPIR-V, keeping the shader's interface, and the
// vertex input layout and stage description a pipeline needs.

#include <cstdint>
#include <string>
#include <vector>

#include "orvelt/core/gpu_data.hpp"
#include "orvelt/core/vulkanapi.hpp"
#include "orvelt/vulkan/device.hpp"

namespace orvelt {

struct ShaderCode {
    std::vector<uint32_t> binary{};
    VkShaderStageFlagBits stage = VkShaderStageFlagBits(0);
    std::string entrypoint{};
    // Vertex and instance inputs (vertex shader) or interpolated inputs, in location order.
    std::vector<ShaderAttribute> inputs{};
    // Members of the uniform block, in block order.
    std::vector<ShaderAttribute> uniforms{};
    // Sampler2D bindings, in binding order.
    std::vector<ShaderAttribute> samplers{};
    std::vector<ShaderAttribute> outputs{};
};

struct ShaderModule {
    Device device{};
    VkShaderModule vk = VK_NULL_HANDLE;
    VkShaderStageFlagBits stage = VkShaderStageFlagBits(0);
    std::string entrypoint{};
    std::vector<ShaderAttribute> inputs{};
    std::vector<ShaderAttribute> uniforms{};
    std::vector<ShaderAttribute> samplers{};
    std::vector<ShaderAttribute> outputs{};
};

ShaderModule createShaderModule(const Device& device, const ShaderCode& shaderCode);

// One binding per input (binding firstBinding + i) and one attribute description per
// matrix row, appended to the caller's sequences; the result points into both, so they
// must outlive it and not grow while it is in use.
VkPipelineVertexInputStateCreateInfo getVertexInputInfo(
    const ShaderModule& shader, std::vector<VkVertexInputBindingDescription>& bindings,
    std::vector<VkVertexInputAttributeDescription>& attributes, uint32_t firstBinding);

// pName points at shader.entrypoint: the module must outlive the result.
VkPipelineShaderStageCreateInfo getPipelineInfo(const ShaderModule& shader);

void destroy(ShaderModule& shader);

// Start-up step: registers the console log handler on the calling thread, which every
// level passes ("<LEVEL> <message>" lines on standard output); the thread's log filter
// decides what appears.
void registerConsoleLogger();

}  // namespace orvelt
