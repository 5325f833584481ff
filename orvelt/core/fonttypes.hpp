#pragma once
// How a texture is sampled, and the two samplers meant for font textures.

#include <vulkan/vulkan_core.h>

namespace orvelt {

// S is the horizontal (U) direction, T the vertical (V) one. All zero is nearest filtering
// with repeat.
struct TextureSampler {
    VkFilter magnification = VK_FILTER_NEAREST;
    VkFilter minification = VK_FILTER_NEAREST;
    VkSamplerAddressMode wrapModeS = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    VkSamplerAddressMode wrapModeT = VK_SAMPLER_ADDRESS_MODE_REPEAT;
};

inline constexpr TextureSampler FONTSAMPLER_HARD{
    VK_FILTER_NEAREST, VK_FILTER_NEAREST, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
    VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE};
inline constexpr TextureSampler FONTSAMPLER_SOFT{
    VK_FILTER_LINEAR, VK_FILTER_LINEAR, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
    VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE};

}  // namespace orvelt
