#version 450

layout(binding = 1) uniform sampler2D tex[3];

layout(location = 0) in vec4 fragColor;

layout(location = 0) out vec4 outColor;

void main() {
    outColor = fragColor * texture(tex[1], vec2(0.5, 0.5));
}
