#version 450

layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(location = 2) in mat4 transform;

layout(binding = 0) uniform TUniforms {
    mat4 perspective;
    mat4 view;
} Uniforms;

layout(location = 0) out vec4 outcolor;

// The engine's matrices are row-major, so GLSL sees them transposed: the vector goes on
// the left.
void main() {
    outcolor = color;
    gl_Position = vec4(position, 1.0) * (transform * Uniforms.view * Uniforms.perspective);
}
