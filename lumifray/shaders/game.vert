#version 450

layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
// One per instance; occupies locations 2 to 5.
layout(location = 2) in mat4 transform;

layout(std140, set = 0, binding = 0) uniform TUniforms {
    layout(offset = 0, column_major) mat4 perspective;
    layout(offset = 64, column_major) mat4 view;
} Uniforms;

layout(location = 0) out vec4 outcolor;

void main() {
    outcolor = color;
    // The engine's row-major matrices arrive transposed; with the vector on the left the
    // product applies the model transform first, then the view, then the projection.
    gl_Position = vec4(position, 1.0) * (transform * Uniforms.view * Uniforms.perspective);
}
