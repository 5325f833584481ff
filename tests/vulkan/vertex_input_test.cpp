// Vertex input layouts and stage descriptions of shader modules; no device needed.

#include <gtest/gtest.h>

#include <vector>

#include "orvelt/support/errors.hpp"
#include "orvelt/vulkan/shader.hpp"
#include "testing/expected_errors.hpp"

namespace orvelt {
namespace {

using testing::raised;

// Keeps the binding and attribute arrays next to the create info, which points into them, as the
// first test checks. Moving a Layout keeps the vectors' buffers, so those pointers survive the
// return from layoutOf.
struct Layout {
    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    VkPipelineVertexInputStateCreateInfo info{};
};

// Builds a ShaderModule with only its inputs set. Binding numbers start at firstBinding, one
// binding per input.
Layout layoutOf(std::vector<ShaderAttribute> inputs, uint32_t firstBinding = 0) {
    ShaderModule shader;
    shader.inputs = std::move(inputs);
    Layout layout;
    // getVertexInputInfo fills both vectors through the references and returns the info that
    // points at them.
    layout.info = getVertexInputInfo(shader, layout.bindings, layout.attributes, firstBinding);
    return layout;
}

TEST(VertexInput, GameInputsGiveThreeBindingsAndSixAttributes) {
    // The per-instance mat4 becomes four vec4 attributes in its own binding, at offsets 0, 16, 32
    // and 48.
    Layout layout = layoutOf({
        {.name = "position", .thetype = DataType::Vec3F32},
        {.name = "color", .thetype = DataType::Vec4F32},
        {.name = "transform", .thetype = DataType::Mat4F32, .perInstance = true},
    });
    struct BindingRow {
        uint32_t binding, stride;
        VkVertexInputRate rate;
    };
    // Each stride is the size of the whole input: Vec3F32 is 12 bytes, Vec4F32 is 16 and Mat4F32
    // is 4 x 16 = 64.
    const std::vector<BindingRow> bindings = {{0, 12, VK_VERTEX_INPUT_RATE_VERTEX},
                                              {1, 16, VK_VERTEX_INPUT_RATE_VERTEX},
                                              {2, 64, VK_VERTEX_INPUT_RATE_INSTANCE}};
    ASSERT_EQ(layout.bindings.size(), bindings.size());
    for (size_t i = 0; i < bindings.size(); ++i) {
        EXPECT_EQ(layout.bindings[i].binding, bindings[i].binding) << i;
        EXPECT_EQ(layout.bindings[i].stride, bindings[i].stride) << i;
        EXPECT_EQ(layout.bindings[i].inputRate, bindings[i].rate) << i;
    }
    struct AttributeRow {
        uint32_t location, binding;
        VkFormat format;
        uint32_t offset;
    };
    const std::vector<AttributeRow> attributes = {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},     {1, 1, VK_FORMAT_R32G32B32A32_SFLOAT, 0},
        {2, 2, VK_FORMAT_R32G32B32A32_SFLOAT, 0},  {3, 2, VK_FORMAT_R32G32B32A32_SFLOAT, 16},
        {4, 2, VK_FORMAT_R32G32B32A32_SFLOAT, 32}, {5, 2, VK_FORMAT_R32G32B32A32_SFLOAT, 48},
    };
    ASSERT_EQ(layout.attributes.size(), attributes.size());
    for (size_t i = 0; i < attributes.size(); ++i) {
        EXPECT_EQ(layout.attributes[i].location, attributes[i].location) << i;
        EXPECT_EQ(layout.attributes[i].binding, attributes[i].binding) << i;
        EXPECT_EQ(layout.attributes[i].format, attributes[i].format) << i;
        EXPECT_EQ(layout.attributes[i].offset, attributes[i].offset) << i;
    }
    EXPECT_EQ(layout.info.sType, VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    EXPECT_EQ(layout.info.vertexBindingDescriptionCount, 3u);
    EXPECT_EQ(layout.info.pVertexBindingDescriptions, layout.bindings.data());
    EXPECT_EQ(layout.info.vertexAttributeDescriptionCount, 6u);
    EXPECT_EQ(layout.info.pVertexAttributeDescriptions, layout.attributes.data());
}

// Bindings start at 4 here. Vec4F64 is 32 bytes and takes two locations. Each 32-byte row of
// Mat4F64 takes two more locations, at offsets 0, 32, 64 and 96, for a stride of 128. The array of
// three Vec3F32 gets one attribute but a stride of 3 x 12 = 36.
TEST(VertexInput, WideInputsTakeTwoLocationsAndArraysStrideOverAllElements) {
    Layout layout = layoutOf({{.name = "wide", .thetype = DataType::Vec4F64},
                              {.name = "rows", .thetype = DataType::Mat4F64},
                              {.name = "several", .thetype = DataType::Vec3F32, .arrayCount = 3},
                              {.name = "next", .thetype = DataType::Float32}},
                             4);
    std::vector<uint32_t> locations, bindings, offsets;
    for (const auto& a : layout.attributes) {
        locations.push_back(a.location);
        bindings.push_back(a.binding);
        offsets.push_back(a.offset);
    }
    // Vec4F64 takes locations 0-1, each Mat4F64 row two more; the array only its first element.
    EXPECT_EQ(locations, (std::vector<uint32_t>{0, 2, 4, 6, 8, 10, 11}));
    EXPECT_EQ(bindings, (std::vector<uint32_t>{4, 5, 5, 5, 5, 6, 7}));
    EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 0, 32, 64, 96, 0, 0}));
    // There are four bindings, one per input, whatever number of attributes each input needs.
    ASSERT_EQ(layout.bindings.size(), 4u);
    EXPECT_EQ(layout.bindings[1].stride, 128u);
    EXPECT_EQ(layout.bindings[2].stride, 36u);
}

// With no inputs, the info carries null pointers rather than the data() of the empty vectors.
TEST(VertexInput, NoInputsGiveAnEmptyState) {
    Layout layout = layoutOf({});
    EXPECT_EQ(layout.info.vertexBindingDescriptionCount, 0u);
    EXPECT_EQ(layout.info.pVertexBindingDescriptions, nullptr);
    EXPECT_EQ(layout.info.vertexAttributeDescriptionCount, 0u);
    EXPECT_EQ(layout.info.pVertexAttributeDescriptions, nullptr);
}

// Sampler2D has no entry in the table of vertex formats, so the lookup raises KeyError naming the
// type.
TEST(VertexInput, ASamplerHasNoVertexFormat) {
    EXPECT_EQ(raised([] { layoutOf({{.name = "tex", .thetype = DataType::Sampler2D}}); }),
              "KeyError: key not found: Sampler2D");
}

TEST(PipelineInfo, NamesTheModuleStageAndEntryPoint) {
    ShaderModule shader;
    // getPipelineInfo only copies the handle, so no real module or device is needed.
    shader.vk = reinterpret_cast<VkShaderModule>(uintptr_t{0x40});
    shader.stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    shader.entrypoint = "main";
    VkPipelineShaderStageCreateInfo info = getPipelineInfo(shader);
    EXPECT_EQ(info.sType, VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
    EXPECT_EQ(info.stage, VK_SHADER_STAGE_FRAGMENT_BIT);
    EXPECT_EQ(info.module, shader.vk);
    EXPECT_STREQ(info.pName, "main");
    // No specialization constants are attached.
    EXPECT_EQ(info.pSpecializationInfo, nullptr);
    // An empty entry point gives an empty string, not a null pName.
    shader.entrypoint.clear();
    EXPECT_STREQ(getPipelineInfo(shader).pName, "");
}

TEST(ShaderModuleChecks, RefuseANullDeviceAndAnEmptyBinary) {
    // A default Device has a null handle, so the first assertion fires.
    Device device;
    ShaderCode code{.binary = {}, .stage = VK_SHADER_STAGE_VERTEX_BIT, .entrypoint = "main"};
    const auto failure = [&] { return raised([&] { createShaderModule(device, code); }); };
    EXPECT_EQ(failure(), "AssertionDefect: shader(38, 10) `device.vk.valid` ");
    // Both checks come before any Vulkan call, so a made-up handle is enough.
    device.vk = reinterpret_cast<VkDevice>(uintptr_t{0x10});
    EXPECT_EQ(failure(), "AssertionDefect: shader(39, 10) `len(shaderCode.binary) > 0` ");

    // A default ShaderModule has a null handle, so destroy stops at its assertion before any
    // Vulkan call.
    ShaderModule destroyed;
    destroyed.device = device;
    EXPECT_EQ(raised([&] { destroy(destroyed); }), "AssertionDefect: shader(96, 10) `shader.vk.valid` ");
}

}  // namespace
}  // namespace orvelt
