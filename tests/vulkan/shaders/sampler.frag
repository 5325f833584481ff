#version 450
layout(binding = 0) uniform sampler2D tex;
layout(location = 0) in vec4 fragColor;
layout(location = 0) out vec4 outColor;

void main() {
    outColor = fragColor * texture(tex, vec2(0.5, 0.5));
}
