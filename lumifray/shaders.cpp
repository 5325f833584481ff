/*
 * Describes the game's vertex and fragment shaders for the engine's Vulkan layer: each stage's
 * SPIR-V binary plus the named inputs, uniforms and outputs it uses. Each description is built on
 * its first call and kept in a function-local static. vertexInput returns the same list as the
 * vertex stage's inputs, so the scene's buffers are laid out to match.
 */
#include "lumifray/shaders.hpp"

#include <iterator>

#include "lumifray/shaders/spirv.hpp"

namespace lumifray {

using namespace orvelt;

namespace {

// Position and colour change per vertex, while transform is one matrix per drawn instance, so
// copies of a mesh share its vertices.
std::vector<ShaderAttribute> inputs() {
    return {
        {.name = "position", .thetype = DataType::Vec3F32},
        {.name = "color",
         .thetype = DataType::Vec4F32,
         .memoryPerformanceHint = MemoryPerformanceHint::PreferFastWrite},
        {.name = "transform",
         .thetype = DataType::Mat4F32,
         .perInstance = true,
         .memoryPerformanceHint = MemoryPerformanceHint::PreferFastWrite},
    };
}

// Both stages declare these same two matrices.
std::vector<ShaderAttribute> uniforms() {
    return {{.name = "perspective", .thetype = DataType::Mat4F32},
            {.name = "view", .thetype = DataType::Mat4F32}};
}

}  // namespace

const ShaderCode& vertexCode() {
    static const ShaderCode code{
        .binary = {std::begin(spirv::game_vert), std::end(spirv::game_vert)},
        .stage = VK_SHADER_STAGE_VERTEX_BIT,
        .entrypoint = "main",
        .inputs = inputs(),
        .uniforms = uniforms(),
        .samplers = {},
        .outputs = {{.name = "outcolor", .thetype = DataType::Vec4F32}},
    };
    return code;
}

const ShaderCode& fragmentCode() {
    // The fragment stage's only input is the vertex stage's "outcolor" output, matched by name and
    // type.
    static const ShaderCode code{
        .binary = {std::begin(spirv::game_frag), std::end(spirv::game_frag)},
        .stage = VK_SHADER_STAGE_FRAGMENT_BIT,
        .entrypoint = "main",
        .inputs = {{.name = "outcolor", .thetype = DataType::Vec4F32}},
        .uniforms = uniforms(),
        .samplers = {},
        .outputs = {{.name = "color", .thetype = DataType::Vec4F32}},
    };
    return code;
}

const std::vector<ShaderAttribute>& vertexInput() {
    static const std::vector<ShaderAttribute> attributes = inputs();
    return attributes;
}

}  // namespace lumifray
