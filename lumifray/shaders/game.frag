#version 450

layout(location = 0) in vec4 outcolor;

// Declared like the vertex stage's block so that both stages share one descriptor layout.
layout(std140, set = 0, binding = 0) uniform TUniforms {
    layout(offset = 0, column_major) mat4 perspective;
    layout(offset = 64, column_major) mat4 view;
} Uniforms;

layout(location = 0) out vec4 color;

void main() {
    color = outcolor;
}
