#version 450
layout(binding = 0) uniform Uniforms {
    mat4 perspective;
    mat4 view;
} u;
layout(location = 0) in vec4 fragColor;
layout(location = 0) out vec4 outColor;

void main() {
    outColor = fragColor * u.view[3][3];
}
