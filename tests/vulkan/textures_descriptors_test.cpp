// Textures and descriptor sets on the real device, with the validation layer watching
// every call.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvelt/vulkan/buffer.hpp"
#include "orvelt/vulkan/descriptor.hpp"
#include "orvelt/vulkan/image.hpp"
#include "testing/command_spy.hpp"
#include "testing/expected_errors.hpp"
#include "vulkan/gpu_resources_fixture.hpp"

namespace orvelt {
namespace {

using testing::CommandSpy;
using testing::GpuResources;
using testing::countSubmit;
using testing::raised;
using testing::submits;

TEST_F(GpuResources, WithoutATransferQueueLayoutTransitionsStillRun) {
    // withoutTransferQueues gives a device whose queues lack buffer transfer support, as the
    // expected message shows. createImage submits the first layout transition, then fails to find
    // a queue for the staging copy and raises.
    const Device noTransfer = withoutTransferQueues();
    // The spy swaps the global vkQueueSubmit for countSubmit while it is alive, and the count is
    // read back through submits.
    CommandSpy submit(vkQueueSubmit, &countSubmit);
    // One RGBA8 pixel is four bytes, matching the 1 x 1 x 4 size passed to createImage.
    const uint8_t pixel[4] = {1, 2, 3, 4};
    // The first transition runs; the staging copy that follows finds no queue, and the
    // image is released again.
    EXPECT_EQ(raised([&] { createImage(noTransfer, 1, 1, 4, pixel); }),
              "Exception: No queue that supports buffer transfer");
    // Exactly one submission: the transition before the copy ran, and nothing after the failed
    // queue lookup was submitted.
    EXPECT_EQ(submits, 1);
}

// This must hold the real vkCreateSampler before the spy replaces the global, or recordSampler
// would call itself.
PFN_vkCreateSampler realCreateSampler;
VkSamplerCreateInfo samplerInfo;
// Copies the create info by value so the test can read it after the call returns, then forwards it
// so a real sampler still exists to destroy later. Only scalar fields are checked, since pNext
// would still point into the caller's memory.
VKAPI_ATTR VkResult VKAPI_CALL recordSampler(VkDevice device, const VkSamplerCreateInfo* info,
                                             const VkAllocationCallbacks* allocator,
                                             VkSampler* sampler) {
    samplerInfo = *info;
    return realCreateSampler(device, info, allocator, sampler);
}

TEST_F(GpuResources, TexturesUploadFromImagesIntoSampledImages) {
    // This is read before the spy below installs recordSampler.
    realCreateSampler = vkCreateSampler;
    CommandSpy spy(vkCreateSampler, &recordSampler);
    // Counts the submissions made by uploadTexture.
    CommandSpy submit(vkQueueSubmit, &countSubmit);
    Texture texture{
        .name = "checker",
        .image = newImage(2, 2, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 0}}),
        .sampler = {VK_FILTER_NEAREST, VK_FILTER_LINEAR, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
                    VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT},
    };
    // Uploads the 2 x 2 checker: creates the image, transitions it for the copy, copies the pixels
    // and transitions it for sampling, then makes the view and the sampler.
    VulkanTexture uploaded = uploadTexture(device(), texture);
    // Two layout transitions and one copy, each its own submission.
    EXPECT_EQ(submits, 3);
    EXPECT_TRUE(valid(uploaded.image.vk));
    EXPECT_EQ(uploaded.image.width, 2u);
    EXPECT_EQ(uploaded.image.height, 2u);
    // Depth holds 4 here, the same per-pixel value passed to createImage in the test above.
    EXPECT_EQ(uploaded.image.depth, 4u);
    EXPECT_EQ(uploaded.image.format, VK_FORMAT_R8G8B8A8_SRGB);
    // Usage is kept as an ordered list, so this comparison also fixes the order of the bits.
    EXPECT_EQ(uploaded.image.usage, (std::vector<VkImageUsageFlagBits>{VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                                                                       VK_IMAGE_USAGE_SAMPLED_BIT}));
    EXPECT_TRUE(uploaded.image.memoryAllocated);
    EXPECT_TRUE(valid(uploaded.imageView.vk));
    // The view keeps its own copy of the image, and that copy holds the same handle.
    EXPECT_EQ(uploaded.imageView.image.vk, uploaded.image.vk);
    EXPECT_TRUE(valid(uploaded.sampler.vk));

    // The sampler fields map in order: the first entry is magFilter, the second minFilter, the
    // third address mode U and the fourth V.
    EXPECT_EQ(samplerInfo.magFilter, VK_FILTER_NEAREST);
    EXPECT_EQ(samplerInfo.minFilter, VK_FILTER_LINEAR);
    EXPECT_EQ(samplerInfo.addressModeU, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
    EXPECT_EQ(samplerInfo.addressModeV, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT);
    // W is not set by the texture's sampler, so it gets REPEAT.
    EXPECT_EQ(samplerInfo.addressModeW, VK_SAMPLER_ADDRESS_MODE_REPEAT);
    EXPECT_EQ(samplerInfo.mipmapMode, VK_SAMPLER_MIPMAP_MODE_LINEAR);
    // With minLod and maxLod both 0, only mip level 0 is ever sampled, even though mipmapMode is
    // linear.
    EXPECT_EQ(samplerInfo.minLod, 0.0f);
    EXPECT_EQ(samplerInfo.maxLod, 0.0f);
    EXPECT_EQ(samplerInfo.anisotropyEnable, VK_FALSE);
    EXPECT_EQ(samplerInfo.borderColor, VK_BORDER_COLOR_INT_OPAQUE_BLACK);

    // Only the transitions the upload uses are accepted. Going back from shader-read to
    // transfer-destination raises.
    EXPECT_EQ(raised([&] {
                  transitionImageLayout(uploaded.image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
              }),
              "Exception: Unsupported layout transition!");

    // The image goes first; the view is still destroyed through its own copy of the image.
    destroy(uploaded);
    // destroy resets each handle to VK_NULL_HANDLE and clears memoryAllocated, so the valid()
    // checks see the result.
    EXPECT_FALSE(valid(uploaded.image.vk));
    EXPECT_FALSE(uploaded.image.memoryAllocated);
    EXPECT_FALSE(valid(uploaded.imageView.vk));
    EXPECT_FALSE(valid(uploaded.sampler.vk));
    // Destroying the sampler a second time fails the validity assertion, so destroy is not
    // repeatable. The message carries the position of the check in its source.
    EXPECT_EQ(raised([&] { destroy(uploaded.sampler); }),
              "AssertionDefect: image(207, 10) `sampler.vk.valid` ");

    // The default texture: one opaque white pixel, all-zero sampler.
    Texture white{.name = "", .image = newImage(1, 1, {{255, 255, 255, 255}}), .sampler = {}};
    // An empty name and an all-default sampler still upload through the same path.
    VulkanTexture defaultTexture = uploadTexture(device(), white);
    EXPECT_EQ(defaultTexture.image.format, VK_FORMAT_R8G8B8A8_SRGB);
    // The image's memory requirements must offer at least one memory type for the allocation to
    // have succeeded.
    EXPECT_EQ(requirements(defaultTexture.image).memoryTypes.empty(), false);
    destroy(defaultTexture);
}

// This holds the real vkCreateDescriptorSetLayout, set before the spy installs recordLayout.
PFN_vkCreateDescriptorSetLayout realCreateLayout;
std::vector<VkDescriptorSetLayoutBinding> layoutBindings;
VKAPI_ATTR VkResult VKAPI_CALL recordLayout(VkDevice device, const VkDescriptorSetLayoutCreateInfo* info,
                                            const VkAllocationCallbacks* allocator,
                                            VkDescriptorSetLayout* layout) {
    // pBindings only lives for the duration of the call, so the bindings are copied out before
    // forwarding.
    layoutBindings.assign(info->pBindings, info->pBindings + info->bindingCount);
    return realCreateLayout(device, info, allocator, layout);
}

PFN_vkUpdateDescriptorSets realUpdate;
// A snapshot of one VkWriteDescriptorSet. It holds one view per array element and, for buffer
// writes, the first buffer only.
struct RecordedWrite {
    uint32_t binding, count;
    VkDescriptorType type;
    std::vector<VkImageView> views;
    VkBuffer buffer;
};
// Holds one inner vector for each vkUpdateDescriptorSets call, so the outer size counts calls and
// each inner size counts the writes in that call.
std::vector<std::vector<RecordedWrite>> updates;
VKAPI_ATTR void VKAPI_CALL recordUpdate(VkDevice device, uint32_t writeCount,
                                        const VkWriteDescriptorSet* writes, uint32_t copyCount,
                                        const VkCopyDescriptorSet* copies) {
    // The entry is added before the loop, so a call with no writes still counts as one update.
    std::vector<RecordedWrite>& update = updates.emplace_back();
    for (uint32_t i = 0; i < writeCount; ++i) {
        RecordedWrite r{writes[i].dstBinding, writes[i].descriptorCount, writes[i].descriptorType, {},
                        VK_NULL_HANDLE};
        // pImageInfo has descriptorCount entries, one per element of a sampler array.
        if (writes[i].pImageInfo)
            for (uint32_t e = 0; e < writes[i].descriptorCount; ++e)
                r.views.push_back(writes[i].pImageInfo[e].imageView);
        // Only the first buffer info is captured; the uniform bindings here have a count of 1.
        if (writes[i].pBufferInfo) r.buffer = writes[i].pBufferInfo->buffer;
        update.push_back(r);
    }
    // The update is forwarded so the real descriptor set is written and the validation layer sees
    // it.
    realUpdate(device, writeCount, writes, copyCount, copies);
}

TEST_F(GpuResources, DescriptorSetsGetAUniformBufferAndASamplerArrayInOneUpdate) {
    realCreateLayout = vkCreateDescriptorSetLayout;
    realUpdate = vkUpdateDescriptorSets;
    // updates is global and would otherwise keep entries from earlier tests.
    updates.clear();
    CommandSpy layoutSpy(vkCreateDescriptorSetLayout, &recordLayout);
    CommandSpy updateSpy(vkUpdateDescriptorSets, &recordUpdate);
    const std::vector<VkShaderStageFlagBits> both = {VK_SHADER_STAGE_VERTEX_BIT,
                                                     VK_SHADER_STAGE_FRAGMENT_BIT};
    // Bindings are numbered by their position in the list: "Uniforms" becomes 0 and the
    // three-element "tex" array becomes 1.
    DescriptorSetLayout layout = createDescriptorSetLayout(
        device(), {{.name = "Uniforms", .count = 1, .stages = both, .thetype = DescriptorType::Uniform,
                    .size = 128},
                   {.name = "tex", .count = 3, .stages = both, .thetype = DescriptorType::ImageSampler}});
    ASSERT_EQ(layoutBindings.size(), 2u);
    EXPECT_EQ(layoutBindings[0].binding, 0u);
    EXPECT_EQ(layoutBindings[0].descriptorType, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    EXPECT_EQ(layoutBindings[0].descriptorCount, 1u);
    EXPECT_EQ(layoutBindings[1].binding, 1u);
    EXPECT_EQ(layoutBindings[1].descriptorType, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
    EXPECT_EQ(layoutBindings[1].descriptorCount, 3u);
    // The stage list is ORed into one mask for each binding.
    for (const auto& binding : layoutBindings)
        EXPECT_EQ(binding.stageFlags, VkShaderStageFlags{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT});

    // Sized for two sets of this layout: 2 uniform descriptors (1 per set) and 6 combined samplers
    // (3 per set), with maxSets 2.
    DescriptorPool pool = createDescriptorSetPool(
        device(), {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2}, {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 6}},
        2);
    EXPECT_EQ(pool.maxSets, 2u);
    std::vector<DescriptorSet> sets = allocateDescriptorSet(pool, layout, 2);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_TRUE(valid(sets[0].vk) && valid(sets[1].vk));
    EXPECT_NE(sets[0].vk, sets[1].vk);

    Buffer uniforms = createBuffer(device(), 128, {VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT}, true, false, true);
    std::vector<VulkanTexture> textures;
    for (uint8_t shade : {10, 20, 30})
        textures.push_back(uploadTexture(device(), {.name = "tex",
                                                    .image = newImage(1, 1, {{shade, shade, shade, 255}}),
                                                    .sampler = {}}));
    // The references point into sets[0]'s own layout copy, so filling them leaves sets[1]
    // untouched, as the next checks show.
    Descriptor& uniform = sets[0].layout.descriptors[0];
    uniform.buffer = uniforms;
    Descriptor& samplers = sets[0].layout.descriptors[1];
    // The views and samplers are pushed in step, so element i of the array pairs texture i's view
    // with its sampler.
    for (const VulkanTexture& t : textures) {
        samplers.imageviews.push_back(t.imageView);
        samplers.samplers.push_back(t.sampler);
    }
    // Each set owns its descriptors.
    EXPECT_TRUE(sets[1].layout.descriptors[1].imageviews.empty());
    EXPECT_FALSE(valid(sets[1].layout.descriptors[0].buffer.vk));

    // Both bindings go into a single vkUpdateDescriptorSets call with two writes.
    writeDescriptorSet(sets[0], 0);
    ASSERT_EQ(updates.size(), 1u);
    ASSERT_EQ(updates[0].size(), 2u);
    EXPECT_EQ(updates[0][0].binding, 0u);
    EXPECT_EQ(updates[0][0].type, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    EXPECT_EQ(updates[0][0].buffer, uniforms.vk);
    EXPECT_EQ(updates[0][1].binding, 1u);
    // The count comes from the number of views pushed (3), and the views keep their push order.
    EXPECT_EQ(updates[0][1].count, 3u);
    EXPECT_EQ(updates[0][1].views, (std::vector<VkImageView>{textures[0].imageView.vk,
                                                             textures[1].imageView.vk,
                                                             textures[2].imageView.vk}));

    // Two uniform blocks and two sampler bindings: still one update, four writes.
    DescriptorSetLayout four = createDescriptorSetLayout(
        device(), {{.name = "a", .count = 1, .stages = both, .thetype = DescriptorType::Uniform, .size = 64},
                   {.name = "b", .count = 1, .stages = both, .thetype = DescriptorType::Uniform, .size = 64},
                   {.name = "c", .count = 1, .stages = both, .thetype = DescriptorType::ImageSampler},
                   {.name = "d", .count = 2, .stages = both, .thetype = DescriptorType::ImageSampler}});
    // The pool fits one set: 2 uniform descriptors for "a" and "b", and 1 + 2 = 3 samplers for "c"
    // and "d".
    DescriptorPool fourPool = createDescriptorSetPool(
        device(), {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2}, {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 3}},
        1);
    // at(0) throws if allocation returns no set.
    DescriptorSet set = allocateDescriptorSet(fourPool, four, 1).at(0);
    for (int i : {0, 1}) {
        // Both uniform blocks share the 128-byte buffer, at offsets 0 and 64, matching their
        // 64-byte size.
        set.layout.descriptors[i].buffer = uniforms;
        set.layout.descriptors[i].offset = 64 * i;
    }
    set.layout.descriptors[2].imageviews = {textures[2].imageView};
    set.layout.descriptors[2].samplers = {textures[2].sampler};
    // Listed in reverse texture order to show that writes follow the list, not creation order.
    set.layout.descriptors[3].imageviews = {textures[1].imageView, textures[0].imageView};
    set.layout.descriptors[3].samplers = {textures[1].sampler, textures[0].sampler};
    // Cleared so that updates[0] below is this set's write.
    updates.clear();
    writeDescriptorSet(set, 0);
    ASSERT_EQ(updates.size(), 1u);
    ASSERT_EQ(updates[0].size(), 4u);
    EXPECT_EQ(updates[0][3].views, (std::vector<VkImageView>{textures[1].imageView.vk,
                                                             textures[0].imageView.vk}));

    // Destroying a Vulkan descriptor pool frees every set allocated from it, so the sets are not
    // freed one by one.
    destroy(fourPool);
    destroy(four);
    destroy(pool);
    EXPECT_FALSE(valid(pool.vk));
    // A second destroy of the pool trips the handle assertion.
    EXPECT_EQ(raised([&] { destroy(pool); }), "AssertionDefect: descriptor(159, 10) `pool.vk.valid` ");
    destroy(layout);
    EXPECT_FALSE(valid(layout.vk));
    EXPECT_EQ(raised([&] { destroy(layout); }),
              "AssertionDefect: descriptor(165, 10) `descriptorSetLayout.vk.valid` ");
    // The textures go only after the pools whose sets referred to them.
    for (VulkanTexture& t : textures) destroy(t);
    destroy(uniforms);
}

}  // namespace
}  // namespace orvelt
