/*
 * Uploads pixel data into sampled 2D GPU images and creates and destroys the images, views and
 * samplers that a texture needs. createImage picks a format from the byte count per pixel, creates
 * an optimal-tiling image and binds device memory to it. It then fills the image through a staging
 * buffer: a layout transition to transfer destination, a buffer-to-image copy, and a transition to
 * shader-read. The barriers and the copy are each recorded in their own one-time command buffer.
 * uploadTexture chains createImage, createImageView and createSampler into a VulkanTexture, and
 * the destroy overloads release each part.
 */
#include "orvelt/vulkan/image.hpp"

#include <algorithm>

#include "orvelt/support/errors.hpp"
#include "orvelt/support/logging.hpp"
#include "orvelt/support/textform.hpp"
#include "orvelt/vulkan/commandbuffer.hpp"
#include "orvelt/vulkan/results.hpp"

namespace orvelt {

namespace {

// This is the subresource every barrier here covers: the colour aspect, mip level 0 and layer 0,
// which is all that createImage makes.
constexpr VkImageSubresourceRange COLOR_LEVEL_0{
    .aspectMask = VK_IMAGE_ASPECT_COLOR_BIT,
    .baseMipLevel = 0,
    .levelCount = 1,
    .baseArrayLayer = 0,
    .layerCount = 1,
};

// Fills the new image from a staging buffer and leaves it ready for sampling.
void fillImage(VulkanImage& image, const void* data, uint32_t byteSize) {
    // The order is required. The copy needs the image in TRANSFER_DST_OPTIMAL, and sampling needs
    // SHADER_READ_ONLY_OPTIMAL, which can only follow once the copy is done.
    transitionImageLayout(image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    Buffer staging = createStagingBuffer(image.device, byteSize);
    // The staging buffer is destroyed on both the failing and the succeeding path, and the rethrow
    // keeps the original error.
    try {
        setData(staging, data, byteSize, 0);
        copy(staging, image);
        transitionImageLayout(image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    } catch (...) {
        destroy(staging);
        throw;
    }
    destroy(staging);
}

}  // namespace

// depth is the byte count per pixel, one byte per channel. For example, 4 gives R8G8B8A8_SRGB,
// while 0 or 5 raises KeyError "key not found: 5".
VkFormat DepthFormatMap::operator[](uint32_t depth) const {
    switch (depth) {
        case 1: return VK_FORMAT_R8_SRGB;
        case 2: return VK_FORMAT_R8G8_SRGB;
        case 3: return VK_FORMAT_R8G8B8_SRGB;
        case 4: return VK_FORMAT_R8G8B8A8_SRGB;
    }
    throw KeyError("key not found: " + toString(depth));
}

VulkanImage createImage(const Device& device, uint32_t width, uint32_t height, uint32_t depth,
                        const void* data) {
    ORVELT_ASSERT(valid(device.vk), "image(96, 10)", "device.vk.valid");
    ORVELT_ASSERT(width > 0, "image(97, 10)", "width > 0");
    ORVELT_ASSERT(height > 0, "image(98, 10)", "height > 0");
    ORVELT_ASSERT(depth != 2, "image(99, 10)", "depth != 2");
    ORVELT_ASSERT(data != nullptr, "image(100, 10)", "data != nil");
    VulkanImage result;
    result.device = device;
    result.width = width;
    result.height = height;
    result.depth = depth;
    // An unsupported depth raises here, before any Vulkan object exists, so there is nothing to
    // clean up.
    result.format = DEPTH_FORMAT_MAP[depth];
    result.usage = {VK_IMAGE_USAGE_TRANSFER_DST_BIT, VK_IMAGE_USAGE_SAMPLED_BIT};
    // The staging size is a 32-bit count; a product that wrapped would upload too few bytes.
    uint64_t byteSize = uint64_t(width) * height * depth;
    // For example, 65536 x 65536 x 4 is 2^34 bytes, which exceeds UINT32_MAX, so it is rejected
    // before the image is created.
    if (byteSize > UINT32_MAX)
        throw OverflowDefect("image of " + toString(width) + "x" + toString(height) + "x" +
                             toString(depth) + " bytes is 2^32 bytes or larger");

    // The image is 2D, so the extent depth is 1; the pixel byte count lives in the format instead.
    // Optimal tiling cannot be written by the host, which is why the data goes through a staging
    // buffer.
    VkImageCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO,
        .pNext = nullptr,
        .flags = 0,
        .imageType = VK_IMAGE_TYPE_2D,
        .format = result.format,
        .extent = {width, height, 1},
        .mipLevels = 1,
        .arrayLayers = 1,
        .samples = VK_SAMPLE_COUNT_1_BIT,
        .tiling = VK_IMAGE_TILING_OPTIMAL,
        .usage = toBits(result.usage),
        .sharingMode = VK_SHARING_MODE_EXCLUSIVE,
        .queueFamilyIndexCount = 0,
        .pQueueFamilyIndices = nullptr,
        .initialLayout = VK_IMAGE_LAYOUT_UNDEFINED,
    };
    checkResult(vkCreateImage(device.vk, &info, nullptr, &result.vk), "vkCreateImage");
    try {
        // The memory is not mappable and VRAM is preferred. Only the staging buffer is ever
        // written by the host.
        allocateMemory(result, false, true, false);
        fillImage(result, data, static_cast<uint32_t>(byteSize));
    } catch (...) {
        if (result.memoryAllocated) free(result.memory());
        vkDestroyImage(device.vk, result.vk, nullptr);
        throw;
    }
    return result;
}

MemoryRequirements requirements(const VulkanImage& image) {
    ORVELT_ASSERT(valid(image.vk), "image(31, 10)", "image.vk.valid");
    ORVELT_ASSERT(valid(image.device.vk), "image(32, 10)", "image.device.vk.valid");
    VkMemoryRequirements req{};
    vkGetImageMemoryRequirements(image.device.vk, image.vk, &req);
    return memoryRequirements(image.device, req);
}

void allocateMemory(VulkanImage& image, bool requireMappable, bool preferVRAM,
                    bool preferAutoFlush) {
    ORVELT_ASSERT(valid(image.device.vk), "image(43, 10)", "image.device.vk.valid");
    // Each image gets memory once. A second call trips this assertion.
    ORVELT_ASSERT(!image.memoryAllocated, "image(44, 10)", "image.memoryAllocated == false");
    MemoryRequirements req = requirements(image);
    MemoryType type =
        selectBestMemoryType(req.memoryTypes, requireMappable, preferVRAM, preferAutoFlush);
    ORVELT_LOG(Level::Debug, "Allocating memory for image: " + toString(image.width) + "x" +
                                 toString(image.height) + "x" + toString(image.depth) +
                                 " bytes of type " + toString(type));
    // The allocation is sized from the image's own requirements and bound whole at offset 0.
    image.setMemory(allocate(image.device, req.size, type));
    vkBindImageMemory(image.device.vk, image.vk, image.memory().vk, 0);
}

void transitionImageLayout(const VulkanImage& image, VkImageLayout oldLayout,
                           VkImageLayout newLayout) {
    // Masks left at 0 mean no access to wait for or make visible. For the first transition nothing
    // has touched the image, so it waits only on the top of the pipe.
    VkAccessFlags srcAccess = 0;
    VkAccessFlags dstAccess = 0;
    VkPipelineStageFlags srcStage = 0;
    VkPipelineStageFlags dstStage = 0;
    // Only the two transitions fillImage uses are supported. Any other pair raises before anything
    // is recorded.
    if (oldLayout == VK_IMAGE_LAYOUT_UNDEFINED &&
        newLayout == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL) {
        dstAccess = VK_ACCESS_TRANSFER_WRITE_BIT;
        srcStage = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
        dstStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
    } else if (oldLayout == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL &&
               newLayout == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) {
        // Transfer writes are made visible to fragment-shader reads, so sampling sees the uploaded
        // pixels.
        srcAccess = VK_ACCESS_TRANSFER_WRITE_BIT;
        dstAccess = VK_ACCESS_SHADER_READ_BIT;
        srcStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
        dstStage = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    } else {
        throw Exception("Unsupported layout transition!");
    }
    VkImageMemoryBarrier barrier{
        .sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER,
        .pNext = nullptr,
        .srcAccessMask = srcAccess,
        .dstAccessMask = dstAccess,
        .oldLayout = oldLayout,
        .newLayout = newLayout,
        .srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
        .dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
        .image = image.vk,
        .subresourceRange = COLOR_LEVEL_0,
    };
    runOneTimeCommands(
        image.device, false,
        [&](VkCommandBuffer commandBuffer) {
            vkCmdPipelineBarrier(commandBuffer, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1,
                                 &barrier);
        },
        "image.device.vk.valid");
}

void copy(const Buffer& src, const VulkanImage& dst) {
    ORVELT_ASSERT(valid(src.device.vk), "image(72, 10)", "src.device.vk.valid");
    ORVELT_ASSERT(valid(dst.device.vk), "image(73, 10)", "dst.device.vk.valid");
    ORVELT_ASSERT(src.device == dst.device, "image(74, 10)", "src.device == dst.device");
    // The source must be a transfer-source buffer and the destination a transfer-destination image
    // on the same device.
    ORVELT_ASSERT(std::find(src.usage.begin(), src.usage.end(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT) !=
                      src.usage.end(),
                  "image(75, 10)", "VK_BUFFER_USAGE_TRANSFER_SRC_BIT in src.usage");
    ORVELT_ASSERT(std::find(dst.usage.begin(), dst.usage.end(), VK_IMAGE_USAGE_TRANSFER_DST_BIT) !=
                      dst.usage.end(),
                  "image(76, 10)", "VK_IMAGE_USAGE_TRANSFER_DST_BIT in dst.usage");
    runOneTimeCommands(
        src.device, true,
        [&](VkCommandBuffer commandBuffer) {
            // Row length and image height of 0 mean tightly packed rows. For a 2 x 2 image of
            // depth 4, the buffer must hold 16 bytes from offset 0.
            VkBufferImageCopy region{
                .bufferOffset = 0,
                .bufferRowLength = 0,
                .bufferImageHeight = 0,
                .imageSubresource = {.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT,
                                     .mipLevel = 0,
                                     .baseArrayLayer = 0,
                                     .layerCount = 1},
                .imageOffset = {0, 0, 0},
                .imageExtent = {dst.width, dst.height, 1},
            };
            // The image must already be in TRANSFER_DST_OPTIMAL, which fillImage arranges before
            // this copy.
            vkCmdCopyBufferToImage(commandBuffer, src.vk, dst.vk,
                                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        },
        "src.device.vk.valid");
}

ImageView createImageView(const VulkanImage& image, VkImageViewType viewType,
                          uint32_t baseMipLevel, uint32_t levelCount, uint32_t baseArrayLayer,
                          uint32_t layerCount) {
    ORVELT_ASSERT(valid(image.device.vk), "image(130, 10)", "image.device.vk.valid");
    ORVELT_ASSERT(valid(image.vk), "image(131, 10)", "image.vk.valid");
    ImageView result;
    // The view keeps a copy of its image, and destroy(ImageView) reaches the device through it.
    result.image = image;
    VkImageViewCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO,
        .pNext = nullptr,
        .flags = 0,
        .image = image.vk,
        .viewType = viewType,
        .format = image.format,
        .components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                       VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY},
        .subresourceRange = {.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT,
                             .baseMipLevel = baseMipLevel,
                             .levelCount = levelCount,
                             .baseArrayLayer = baseArrayLayer,
                             .layerCount = layerCount},
    };
    vkCreateImageView(image.device.vk, &info, nullptr, &result.vk);
    return result;
}

Sampler createSampler(const Device& device, const TextureSampler& sampler) {
    ORVELT_ASSERT(valid(device.vk), "image(150, 10)", "device.vk.valid");
    VkSamplerCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO,
        .pNext = nullptr,
        .flags = 0,
        .magFilter = sampler.magnification,
        .minFilter = sampler.minification,
        .mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR,
        .addressModeU = sampler.wrapModeS,
        .addressModeV = sampler.wrapModeT,
        .addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT,
        .mipLodBias = 0.0f,
        .anisotropyEnable = device.enabledFeatures.samplerAnisotropy,
        .maxAnisotropy = device.physicalDevice.properties.limits.maxSamplerAnisotropy,
        .compareEnable = VK_FALSE,
        .compareOp = VK_COMPARE_OP_ALWAYS,
        .minLod = 0.0f,
        .maxLod = 0.0f,
        .borderColor = VK_BORDER_COLOR_INT_OPAQUE_BLACK,
        .unnormalizedCoordinates = VK_FALSE,
    };
    Sampler result;
    result.device = device;
    vkCreateSampler(device.vk, &info, nullptr, &result.vk);
    return result;
}

VulkanTexture uploadTexture(const Device& device, const Texture& texture) {
    ORVELT_ASSERT(valid(device.vk), "image(180, 10)", "device.vk.valid");
    // A texture without an image, or with no pixel bytes, raises through raiseIndexError before
    // any GPU object is made.
    if (!texture.image || texture.image->imagedata.empty()) raiseIndexError(0, 0, -1);
    VulkanTexture result;
    // Depth 4 selects RGBA8 sRGB, so imagedata must hold width x height x 4 bytes.
    result.image = createImage(device, texture.image->width, texture.image->height, 4,
                               texture.image->imagedata.data());
    result.imageView = createImageView(result.image, VK_IMAGE_VIEW_TYPE_2D, 0, 1, 0, 1);
    result.sampler = createSampler(result.image.device, texture.sampler);
    return result;
}

void destroy(VulkanImage& image) {
    ORVELT_ASSERT(valid(image.device.vk), "image(190, 10)", "image.device.vk.valid");
    ORVELT_ASSERT(valid(image.vk), "image(191, 10)", "image.vk.valid");
    // The image is destroyed first, and then the memory that was bound to it is released.
    vkDestroyImage(image.device.vk, image.vk, nullptr);
    image.releaseMemory("image(194, 12)", "image.memory.vk.valid");
    reset(image.vk);
}

void destroy(ImageView& imageview) {
    ORVELT_ASSERT(valid(imageview.image.device.vk), "image(200, 10)",
                  "imageview.image.device.vk.valid");
    ORVELT_ASSERT(valid(imageview.vk), "image(201, 10)", "imageview.vk.valid");
    vkDestroyImageView(imageview.image.device.vk, imageview.vk, nullptr);
    reset(imageview.vk);
}

void destroy(Sampler& sampler) {
    ORVELT_ASSERT(valid(sampler.device.vk), "image(206, 10)", "sampler.device.vk.valid");
    ORVELT_ASSERT(valid(sampler.vk), "image(207, 10)", "sampler.vk.valid");
    vkDestroySampler(sampler.device.vk, sampler.vk, nullptr);
    reset(sampler.vk);
}

void destroy(VulkanTexture& texture) {
    // Each of the three handles must still be valid, because every destroy asserts it.
    destroy(texture.image);
    destroy(texture.imageView);
    destroy(texture.sampler);
}

}  // namespace orvelt
