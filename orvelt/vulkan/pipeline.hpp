#pragma once
// Graphics pipelines built from a vertex and a fragment shader, and the descriptor sets
// that feed their uniforms and samplers.

#include <cstdint>
#include <string>
#include <vector>

#include "orvelt/core/gpu_data.hpp"
#include "orvelt/core/vulkanapi.hpp"
#include "orvelt/support/tables.hpp"
#include "orvelt/vulkan/buffer.hpp"
#include "orvelt/vulkan/descriptor.hpp"
#include "orvelt/vulkan/device.hpp"
#include "orvelt/vulkan/image.hpp"
#include "orvelt/vulkan/shader.hpp"

namespace orvelt {

struct Pipeline {
    Device device;
    VkPipeline vk = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    std::vector<ShaderModule> shaders;  // the vertex module, then the fragment module
    DescriptorSetLayout descriptorSetLayout;
};

// Texture name → the textures bound under that name, in array-element order.
using TextureTable = HashTable<std::string, std::vector<VulkanTexture>>;

// The shaders' interfaces must match: the vertex outputs are the fragment inputs, and both
// declare the same uniforms and samplers. `unused` is accepted and ignored.
Pipeline createPipeline(const Device& device, VkRenderPass renderPass, const ShaderCode& vertexCode,
                        const ShaderCode& fragmentCode, int64_t unused, uint32_t subpass);

// Each uniform once, in order of first appearance across the shaders.
std::vector<ShaderAttribute> uniforms(const Pipeline& pipeline);

// One set per in-flight frame, filled with frame i's uniform buffer (when `buffers` is not
// empty) and the named textures, not yet written to the GPU.
std::vector<DescriptorSet> setupDescriptors(const Pipeline& pipeline, const DescriptorPool& descriptorPool,
                                            const std::vector<Buffer>& buffers, const TextureTable& textures,
                                            int64_t inFlightFrames);

void destroy(Pipeline& pipeline);

}  // namespace orvelt
