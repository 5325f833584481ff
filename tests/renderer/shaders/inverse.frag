#version 450

layout(location = 0) in vec4 outcolor;

layout(binding = 0) uniform TUniforms {
    mat4 perspective;
    mat4 view;
} Uniforms;

layout(location = 0) out vec4 color;

// Opaque, in the complementary colour, so that what this pipeline drew is told apart.
void main() {
    color = vec4(vec3(1.0) - outcolor.rgb, 1.0);
}
