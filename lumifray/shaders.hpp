#pragma once
// The game's two shaders with their interfaces, and the vertex input the scene is built
// for.

#include <vector>

#include "orvelt/core/gpu_data.hpp"
#include "orvelt/vulkan/shader.hpp"

namespace lumifray {

const orvelt::ShaderCode& vertexCode();
const orvelt::ShaderCode& fragmentCode();
// The vertex shader's inputs: "position", "color" and the per-instance "transform".
const std::vector<orvelt::ShaderAttribute>& vertexInput();

}  // namespace lumifray
