/*
 * Wraps SPIR-V code in Vulkan shader modules that also keep the code's stage, entry point and
 * interface lists, which createPipeline compares and uses to describe vertex input and shader
 * stages. The create-infos built here point into vectors the caller owns and into a module's entry
 * point string, so those must outlive pipeline creation.
 */
#include "orvelt/vulkan/shader.hpp"

#include "orvelt/support/errors.hpp"
#include "orvelt/support/logging.hpp"

namespace orvelt {

ShaderModule createShaderModule(const Device& device, const ShaderCode& shaderCode) {
    ORVELT_ASSERT(valid(device.vk), "shader(38, 10)", "device.vk.valid");
    // An empty binary is rejected before any Vulkan call is made.
    ORVELT_ASSERT(!shaderCode.binary.empty(), "shader(39, 10)", "len(shaderCode.binary) > 0");
    ShaderModule result;
    result.device = device;
    result.stage = shaderCode.stage;
    result.entrypoint = shaderCode.entrypoint;
    result.inputs = shaderCode.inputs;
    result.uniforms = shaderCode.uniforms;
    result.samplers = shaderCode.samplers;
    result.outputs = shaderCode.outputs;
    VkShaderModuleCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO,
        .pNext = nullptr,
        .flags = 0,
        .codeSize = shaderCode.binary.size() * sizeof(uint32_t),
        .pCode = shaderCode.binary.data(),
    };
    vkCreateShaderModule(device.vk, &info, nullptr, &result.vk);
    return result;
}

// Appends one binding per vertex input, numbered from firstBinding, together with its attribute
// descriptions. The returned struct points into both vectors, so neither may grow or be freed
// before the pipeline is created.
VkPipelineVertexInputStateCreateInfo getVertexInputInfo(
    const ShaderModule& shader, std::vector<VkVertexInputBindingDescription>& bindings,
    std::vector<VkVertexInputAttributeDescription>& attributes, uint32_t firstBinding) {
    uint32_t location = 0;
    for (uint32_t i = 0; i < shader.inputs.size(); ++i) {
        const ShaderAttribute& input = shader.inputs[i];
        // With firstBinding 0, inputs 0 and 1 use bindings 0 and 1; each binding's stride comes
        // from size(input, false).
        const uint32_t binding = firstBinding + i;
        bindings.push_back({
            .binding = binding,
            .stride = size(input, false),
            .inputRate = input.perInstance ? VK_VERTEX_INPUT_RATE_INSTANCE
                                           : VK_VERTEX_INPUT_RATE_VERTEX,
        });
        // A matrix enters as one description per row; an array only with its first element.
        const uint32_t rows = numberOfVertexInputAttributeDescriptors(input.thetype);
        for (uint32_t row = 0; row < rows; ++row) {
            // Row r sits r times size(input, true) into the binding, and locations keep counting
            // across inputs by each type's slot count.
            attributes.push_back({
                .location = location,
                .binding = binding,
                .format = getVkFormat(input.thetype),
                .offset = row * size(input, true),
            });
            location += nLocationSlots(input.thetype);
        }
    }
    return {
        .sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO,
        .pNext = nullptr,
        .flags = 0,
        .vertexBindingDescriptionCount = static_cast<uint32_t>(bindings.size()),
        .pVertexBindingDescriptions = bindings.empty() ? nullptr : bindings.data(),
        .vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size()),
        .pVertexAttributeDescriptions = attributes.empty() ? nullptr : attributes.data(),
    };
}

// pName points at shader.entrypoint's characters, so the module passed in must outlive the
// pipeline creation that reads it.
VkPipelineShaderStageCreateInfo getPipelineInfo(const ShaderModule& shader) {
    return {
        .sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
        .pNext = nullptr,
        .flags = 0,
        .stage = shader.stage,
        .module = shader.vk,
        .pName = shader.entrypoint.c_str(),
        .pSpecializationInfo = nullptr,
    };
}

void destroy(ShaderModule& shader) {
    ORVELT_ASSERT(valid(shader.device.vk), "shader(95, 10)", "shader.device.vk.valid");
    ORVELT_ASSERT(valid(shader.vk), "shader(96, 10)", "shader.vk.valid");
    vkDestroyShaderModule(shader.device.vk, shader.vk, nullptr);
    // The handle is cleared once the module is destroyed.
    reset(shader.vk);
}

void registerConsoleLogger() { addConsoleLogHandler(); }

}  // namespace orvelt
