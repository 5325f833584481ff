/*
 * Builds a graphics pipeline from a vertex and a fragment shader and prepares its per-frame
 * descriptor sets. createPipeline turns both codes into shader modules and requires their
 * interfaces to agree. It derives one descriptor set layout from the vertex module's uniforms and
 * samplers, then creates the pipeline layout and a pipeline with fixed triangle, culling, blending
 * and single-sample state plus dynamic viewport and scissor. The Pipeline holds the two modules,
 * the set layout and both Vulkan handles until destroy releases them. setupDescriptors relies on
 * that set layout, filling each allocated set with frame i's uniform buffer and the textures named
 * by its sampler descriptors.
 */
#include "orvelt/vulkan/pipeline.hpp"

#include <array>

#include "orvelt/support/errors.hpp"
#include "orvelt/support/textform.hpp"
#include "orvelt/vulkan/precondition.hpp"

namespace orvelt {

namespace {

// Lists the descriptors of the single set layout: one uniform block first, only when the shader
// has uniforms, then one combined image sampler per sampler in declaration order, each visible to
// both stages. Reading only the vertex module is enough because createPipeline requires both
// modules to declare equal uniforms and samplers.
std::vector<Descriptor> descriptorsOf(const ShaderModule& vertexShader) {
    const std::vector<VkShaderStageFlagBits> stages = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT};
    std::vector<Descriptor> descriptors;
    if (!vertexShader.uniforms.empty()) {
        Descriptor block;
        block.name = "Uniforms";
        block.count = 1;
        block.stages = stages;
        block.thetype = DescriptorType::Uniform;
        // All uniforms share one block, so it counts as a single descriptor whose size is size()
        // taken over the whole uniform list.
        block.size = size(vertexShader.uniforms);
        descriptors.push_back(block);
    }
    for (const ShaderAttribute& sampler : vertexShader.samplers) {
        Descriptor textures;
        textures.name = sampler.name;
        // A non-array sampler (arrayCount 0) still needs one descriptor; an array of 4 gets count
        // 4, and setupDescriptors later requires exactly that many textures.
        textures.count = sampler.arrayCount == 0 ? 1 : sampler.arrayCount;
        textures.stages = stages;
        textures.thetype = DescriptorType::ImageSampler;
        descriptors.push_back(textures);
    }
    return descriptors;
}

}  // namespace

Pipeline createPipeline(const Device& device, VkRenderPass renderPass, const ShaderCode& vertexCode,
                        const ShaderCode& fragmentCode, int64_t /*unused*/, uint32_t subpass) {
    // Both handles must be live before any Vulkan object is made from them.
    ORVELT_PRECONDITION(valid(renderPass), "renderPass.valid");
    ORVELT_PRECONDITION(valid(device.vk), "device.vk.valid");
    ShaderModule vertexShader = createShaderModule(device, vertexCode);
    ShaderModule fragmentShader = createShaderModule(device, fragmentCode);
    ORVELT_PRECONDITION(vertexShader.stage == VK_SHADER_STAGE_VERTEX_BIT,
                        "vertexShader.stage == VK_SHADER_STAGE_VERTEX_BIT");
    ORVELT_PRECONDITION(fragmentShader.stage == VK_SHADER_STAGE_FRAGMENT_BIT,
                        "fragmentShader.stage == VK_SHADER_STAGE_FRAGMENT_BIT");
    // The vertex outputs must equal the fragment inputs, and the uniforms and samplers must be the
    // same in both modules, which is what lets descriptorsOf read the vertex module alone.
    ORVELT_PRECONDITION(vertexShader.outputs == fragmentShader.inputs, "vertexShader.outputs == fragmentShader.inputs");
    ORVELT_PRECONDITION(vertexShader.uniforms == fragmentShader.uniforms,
                        "vertexShader.uniforms == fragmentShader.uniforms");
    ORVELT_PRECONDITION(vertexShader.samplers == fragmentShader.samplers,
                        "vertexShader.samplers == fragmentShader.samplers");

    Pipeline result;
    result.device = device;
    // Stored in vertex, fragment order; the vertex input and stage infos below read these stored
    // copies, and destroy releases both.
    result.shaders = {vertexShader, fragmentShader};
    result.descriptorSetLayout = createDescriptorSetLayout(device, descriptorsOf(vertexShader));

    // One set layout and no push constants: everything the shaders read arrives through the set
    // built by descriptorsOf.
    VkPipelineLayoutCreateInfo layoutInfo{.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO,
                                          .pNext = nullptr,
                                          .flags = 0,
                                          .setLayoutCount = 1,
                                          .pSetLayouts = &result.descriptorSetLayout.vk,
                                          .pushConstantRangeCount = 0,
                                          .pPushConstantRanges = nullptr};
    vkCreatePipelineLayout(device.vk, &layoutInfo, nullptr, &result.layout);

    // The create-info below points into these two; they must live until the pipeline exists.
    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    // Vertex input comes only from the vertex module, with bindings numbered from 0, one per
    // vertex input.
    VkPipelineVertexInputStateCreateInfo vertexInput = getVertexInputInfo(result.shaders[0], bindings, attributes, 0);

    // The stage infos point at the stored modules' entry point strings, which must stay alive
    // until vkCreateGraphicsPipelines returns.
    std::array<VkPipelineShaderStageCreateInfo, 2> stages = {getPipelineInfo(result.shaders[0]),
                                                             getPipelineInfo(result.shaders[1])};
    VkPipelineInputAssemblyStateCreateInfo inputAssembly{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO,
        .pNext = nullptr,
        .flags = 0,
        .topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
        .primitiveRestartEnable = VK_FALSE};
    // Counts of one with null arrays work because viewport and scissor are declared dynamic below;
    // beginRenderCommands sets both on the command buffer.
    VkPipelineViewportStateCreateInfo viewport{.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO,
                                               .pNext = nullptr,
                                               .flags = 0,
                                               .viewportCount = 1,
                                               .pViewports = nullptr,
                                               .scissorCount = 1,
                                               .pScissors = nullptr};
    // Back faces are culled with clockwise winding as front, so a triangle wound counter-clockwise
    // on screen is not drawn.
    VkPipelineRasterizationStateCreateInfo rasterization{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO,
        .pNext = nullptr,
        .flags = 0,
        .depthClampEnable = VK_FALSE,
        .rasterizerDiscardEnable = VK_FALSE,
        .polygonMode = VK_POLYGON_MODE_FILL,
        .cullMode = VK_CULL_MODE_BACK_BIT,
        .frontFace = VK_FRONT_FACE_CLOCKWISE,
        .depthBiasEnable = VK_FALSE,
        .depthBiasConstantFactor = 0.0f,
        .depthBiasClamp = 0.0f,
        .depthBiasSlopeFactor = 0.0f,
        .lineWidth = 1.0f};
    // A single sample without sample shading; the pipeline also supplies no depth-stencil state.
    VkPipelineMultisampleStateCreateInfo multisample{.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO,
                                                     .pNext = nullptr,
                                                     .flags = 0,
                                                     .rasterizationSamples = VK_SAMPLE_COUNT_1_BIT,
                                                     .sampleShadingEnable = VK_FALSE,
                                                     .minSampleShading = 1.0f,
                                                     .pSampleMask = nullptr,
                                                     .alphaToCoverageEnable = VK_FALSE,
                                                     .alphaToOneEnable = VK_FALSE};
    // Straight alpha blending on colour: result = src*srcAlpha + dst*(1-srcAlpha), so source red
    // 1.0 at alpha 0.25 over destination red 0.0 gives 0.25. The alpha channel takes the source
    // alpha unchanged (ONE, ZERO).
    VkPipelineColorBlendAttachmentState blendAttachment{
        .blendEnable = VK_TRUE,
        .srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA,
        .dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
        .colorBlendOp = VK_BLEND_OP_ADD,
        .srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE,
        .dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO,
        .alphaBlendOp = VK_BLEND_OP_ADD,
        .colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                          VK_COLOR_COMPONENT_A_BIT};
    // With logic op disabled, VK_LOGIC_OP_CLEAR has no effect; the one attachment state matches a
    // subpass with a single colour output.
    VkPipelineColorBlendStateCreateInfo colorBlend{.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO,
                                                   .pNext = nullptr,
                                                   .flags = 0,
                                                   .logicOpEnable = VK_FALSE,
                                                   .logicOp = VK_LOGIC_OP_CLEAR,
                                                   .attachmentCount = 1,
                                                   .pAttachments = &blendAttachment,
                                                   .blendConstants = {0.0f, 0.0f, 0.0f, 0.0f}};
    std::array<VkDynamicState, 2> dynamicStates = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO,
                                             .pNext = nullptr,
                                             .flags = 0,
                                             .dynamicStateCount = static_cast<uint32_t>(dynamicStates.size()),
                                             .pDynamicStates = dynamicStates.data()};
    // Every pointer in this create-info refers to locals of this function, so the pipeline must be
    // created before any of them goes out of scope.
    VkGraphicsPipelineCreateInfo info{.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO,
                                      .pNext = nullptr,
                                      .flags = 0,
                                      .stageCount = static_cast<uint32_t>(stages.size()),
                                      .pStages = stages.data(),
                                      .pVertexInputState = &vertexInput,
                                      .pInputAssemblyState = &inputAssembly,
                                      .pTessellationState = nullptr,
                                      .pViewportState = &viewport,
                                      .pRasterizationState = &rasterization,
                                      .pMultisampleState = &multisample,
                                      .pDepthStencilState = nullptr,
                                      .pColorBlendState = &colorBlend,
                                      .pDynamicState = &dynamic,
                                      .layout = result.layout,
                                      .renderPass = renderPass,
                                      .subpass = subpass,
                                      .basePipelineHandle = VK_NULL_HANDLE,
                                      .basePipelineIndex = -1};
    vkCreateGraphicsPipelines(device.vk, VK_NULL_HANDLE, 1, &info, nullptr, &result.vk);

    // Checks that no uniform name stands for two different attributes.
    (void)uniforms(result);
    return result;
}

// Merges the modules' uniform lists by name, vertex first: the first attribute seen under a name
// is kept, and a later one with that name must compare equal or the precondition fails. Vertex
// [mvp, tint] and fragment [tint, mvp] yield [mvp, tint].
std::vector<ShaderAttribute> uniforms(const Pipeline& pipeline) {
    std::vector<ShaderAttribute> result;
    HashTable<std::string, ShaderAttribute> visitedUniforms;
    for (const ShaderModule& shader : pipeline.shaders) {
        for (const ShaderAttribute& attribute : shader.uniforms) {
            // A repeated name with an equal attribute is skipped, so no name appears twice in the
            // result.
            if (const ShaderAttribute* seen = visitedUniforms.find(attribute.name)) {
                ORVELT_PRECONDITION(*seen == attribute, "visitedUniforms[attribute.name] == attribute");
                continue;
            }
            visitedUniforms.set(attribute.name, attribute);
            result.push_back(attribute);
        }
    }
    return result;
}

// Requires a created pipeline; buffers must be empty or hold exactly one buffer per in-flight
// frame, because set i is given buffers[i]. Descriptors are filled in place within each returned
// set.
std::vector<DescriptorSet> setupDescriptors(const Pipeline& pipeline, const DescriptorPool& descriptorPool,
                                            const std::vector<Buffer>& buffers, const TextureTable& textures,
                                            int64_t inFlightFrames) {
    ORVELT_PRECONDITION(valid(pipeline.vk), "pipeline.vk.valid");
    ORVELT_PRECONDITION(buffers.empty() || static_cast<int64_t>(buffers.size()) == inFlightFrames,
                        "buffers.len == 0 or buffers.len == inFlightFrames");
    std::vector<DescriptorSet> sets = allocateDescriptorSet(descriptorPool, pipeline.descriptorSetLayout, inFlightFrames);
    for (size_t i = 0; i < sets.size(); ++i) {
        // The uniform descriptors of one set lie back to back in frame i's buffer: sizes 64 and 16
        // get offsets 0 and 64.
        uint64_t offset = 0;
        for (Descriptor& descriptor : sets[i].layout.descriptors) {
            if (descriptor.thetype == DescriptorType::Uniform) {
                // With no buffers, the uniform descriptor stays unbound and the offset does not
                // advance.
                if (!buffers.empty()) {
                    descriptor.buffer = buffers[i];
                    descriptor.offset = offset;
                    offset += descriptor.size;
                }
                continue;
            }
            const std::vector<VulkanTexture>* found = textures.find(descriptor.name);
            // A sampler name missing from the table is an error whose message lists every key the
            // table holds.
            if (found == nullptr) {
                std::vector<std::string> names;
                for (const auto& entry : textures) names.push_back(entry.key);
                throw Exception("Missing shader texture in scene: " + descriptor.name + ", available are " +
                                toString(names));
            }
            // The texture list must match the descriptor count exactly: a count of 1 with two
            // textures throws, and so does an array of 4 given 3.
            if (found->size() != descriptor.count) {
                throw Exception("Incorrect number of textures in array for " + descriptor.name + ": has " +
                                std::to_string(found->size()) + " but needs " + std::to_string(descriptor.count));
            }
            // Views and samplers are appended in the table's list order, so array element k gets
            // the k-th texture.
            for (const VulkanTexture& texture : *found) {
                descriptor.imageviews.push_back(texture.imageView);
                descriptor.samplers.push_back(texture.sampler);
            }
        }
    }
    return sets;
}

// All four handles must be live. The shader modules and the set layout go first, then the pipeline
// layout and the pipeline; afterwards both handles are null and the set layout is
// default-constructed.
void destroy(Pipeline& pipeline) {
    ORVELT_PRECONDITION(valid(pipeline.device.vk), "pipeline.device.vk.valid");
    ORVELT_PRECONDITION(valid(pipeline.vk), "pipeline.vk.valid");
    ORVELT_PRECONDITION(valid(pipeline.layout), "pipeline.layout.valid");
    ORVELT_PRECONDITION(valid(pipeline.descriptorSetLayout.vk), "pipeline.descriptorSetLayout.vk.valid");
    for (ShaderModule& shader : pipeline.shaders) destroy(shader);
    destroy(pipeline.descriptorSetLayout);
    vkDestroyPipelineLayout(pipeline.device.vk, pipeline.layout, nullptr);
    vkDestroyPipeline(pipeline.device.vk, pipeline.vk, nullptr);
    pipeline.descriptorSetLayout = DescriptorSetLayout{};
    pipeline.layout = VK_NULL_HANDLE;
    pipeline.vk = VK_NULL_HANDLE;
}

}  // namespace orvelt
