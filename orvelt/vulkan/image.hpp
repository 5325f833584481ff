#pragma once
// Sampled 2D images filled through a staging buffer, their views, samplers, and textures
// (image, view and sampler of one scene texture).

#include <cstdint>
#include <vector>

#include "orvelt/core/vulkanapi.hpp"
#include "orvelt/scene.hpp"
#include "orvelt/vulkan/buffer.hpp"
#include "orvelt/vulkan/device.hpp"
#include "orvelt/vulkan/memory.hpp"

namespace orvelt {

struct VulkanImage : OwnedMemory<VulkanImage> {
    Device device{};
    VkImage vk = VK_NULL_HANDLE;
    uint32_t width = 0;
    uint32_t height = 0;
    // Bytes per pixel.
    uint32_t depth = 0;
    VkFormat format = VK_FORMAT_UNDEFINED;
    std::vector<VkImageUsageFlagBits> usage{};
    // memoryAllocated and memory() come from OwnedMemory.
    static constexpr const char* typeName = "VulkanImage";
};

struct ImageView {
    VkImageView vk = VK_NULL_HANDLE;
    // A copy of the viewed image; its device destroys the view.
    VulkanImage image{};
};

struct Sampler {
    Device device{};
    VkSampler vk = VK_NULL_HANDLE;
};

struct VulkanTexture {
    VulkanImage image{};
    ImageView imageView{};
    Sampler sampler{};
};

// The constant table bytes per pixel (1 to 4) → format; other depths raise
// "key not found: <depth>".
struct DepthFormatMap {
    VkFormat operator[](uint32_t depth) const;
};
inline constexpr DepthFormatMap DEPTH_FORMAT_MAP{};

// A sampled image holding `data` (width × height × depth bytes, tightly packed, row-major),
// left in VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL.
VulkanImage createImage(const Device& device, uint32_t width, uint32_t height, uint32_t depth,
                        const void* data);
MemoryRequirements requirements(const VulkanImage& image);
void allocateMemory(VulkanImage& image, bool requireMappable, bool preferVRAM,
                    bool preferAutoFlush);
// Only UNDEFINED → TRANSFER_DST_OPTIMAL and TRANSFER_DST_OPTIMAL → SHADER_READ_ONLY_OPTIMAL;
// any other pair raises "Unsupported layout transition!".
void transitionImageLayout(const VulkanImage& image, VkImageLayout oldLayout,
                           VkImageLayout newLayout);
void copy(const Buffer& src, const VulkanImage& dst);
ImageView createImageView(const VulkanImage& image, VkImageViewType viewType,
                          uint32_t baseMipLevel, uint32_t levelCount, uint32_t baseArrayLayer,
                          uint32_t layerCount);
Sampler createSampler(const Device& device, const TextureSampler& sampler);
VulkanTexture uploadTexture(const Device& device, const Texture& texture);

void destroy(VulkanImage& image);
void destroy(ImageView& imageview);
void destroy(Sampler& sampler);
void destroy(VulkanTexture& texture);

}  // namespace orvelt
