#version 450

layout(location = 0) in vec4 outcolor;

layout(binding = 0) uniform TUniforms {
    mat4 perspective;
    mat4 view;
} Uniforms;

layout(location = 0) out vec4 color;

void main() {
    color = outcolor;
}
