// The checks of image, texture and descriptor operations that come before any Vulkan
// call, on records with made-up handles.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "orvelt/support/errors.hpp"
#include "orvelt/vulkan/descriptor.hpp"
#include "orvelt/vulkan/image.hpp"
#include "testing/expected_errors.hpp"
#include "testing/made_up_handles.hpp"

namespace orvelt {
namespace {

using testing::deviceWith;
using testing::fakeHandle;
using testing::raised;

// Each case stops at a different check: a zero width or height, a depth of 2, null data, a depth
// missing from the format map (0 or 5), or a size of 65536 times 65536 times 1, which is
// 4294967296, that is 2^32, and so overflows.
TEST(ImageChecks, CreateImageRefusesBadSizesAndDepths) {
    const Device device = deviceWith({});
    // Four zero bytes; every case is refused before the pixels matter.
    const uint8_t pixels[4] = {};
    struct Case {
        uint32_t width, height, depth;
        const void* data;
        std::string raised;
    };
    const std::vector<Case> cases = {
        {0, 1, 4, pixels, "AssertionDefect: image(97, 10) `width > 0` "},
        {1, 0, 4, pixels, "AssertionDefect: image(98, 10) `height > 0` "},
        // Two bytes per pixel have a format but are refused.
        {1, 1, 2, pixels, "AssertionDefect: image(99, 10) `depth != 2` "},
        {1, 1, 4, nullptr, "AssertionDefect: image(100, 10) `data != nil` "},
        {1, 1, 0, pixels, "KeyError: key not found: 0"},
        {1, 1, 5, pixels, "KeyError: key not found: 5"},
        {65536, 65536, 1, pixels, "OverflowDefect: image of 65536x65536x1 bytes is 2^32 bytes or larger"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(raised([&] { createImage(device, c.width, c.height, c.depth, c.data); }), c.raised)
            << c.width << "x" << c.height << "x" << c.depth;
    }
    // A default Device has an invalid handle and is refused before the sizes are looked at.
    EXPECT_EQ(raised([&] { createImage(Device{}, 1, 1, 4, pixels); }),
              "AssertionDefect: image(96, 10) `device.vk.valid` ");
    // Depth 2 does have a format in the map, so its refusal comes from the explicit check and not
    // from a missing key.
    EXPECT_EQ(DEPTH_FORMAT_MAP[2], VK_FORMAT_R8G8_SRGB);
}

TEST(ImageChecks, OnlyTheTwoUploadTransitionsAreSupported) {
    VulkanImage image;
    image.device = deviceWith({});
    // Reverse directions, a same-layout pair, and a jump straight from UNDEFINED to shader-read
    // are all refused with the same exception.
    const std::vector<std::pair<VkImageLayout, VkImageLayout>> unsupported = {
        {VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL},
        {VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_UNDEFINED},
        {VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL},
    };
    for (const auto& [from, to] : unsupported) {
        EXPECT_EQ(raised([&] { transitionImageLayout(image, from, to); }),
                  "Exception: Unsupported layout transition!");
    }
    // A supported pair goes on to the submission, which needs a queue.
    EXPECT_EQ(raised([&] {
                  transitionImageLayout(image, VK_IMAGE_LAYOUT_UNDEFINED,
                                        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
              }),
              "Exception: No queue that supports buffer transfer");
    // With a null device handle the device check raises instead, so it comes before the search for
    // a queue.
    image.device.vk = VK_NULL_HANDLE;
    EXPECT_EQ(raised([&] {
                  transitionImageLayout(image, VK_IMAGE_LAYOUT_UNDEFINED,
                                        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
              }),
              "AssertionDefect: commandbuffer(34, 10) `image.device.vk.valid` ");
}

// An image object with no pixel data fails when uploading indexes element 0 of an empty sequence,
// whose range reads 0 .. -1; with a default Device the device check fires first.
TEST(TextureChecks, ATextureWithoutPixelsIsAnIndexError) {
    Texture texture;
    texture.image = std::make_shared<ImageObject>();
    EXPECT_EQ(raised([&] { uploadTexture(deviceWith({}), texture); }),
              "IndexDefect: index 0 not in 0 .. -1");
    EXPECT_EQ(raised([&] { uploadTexture(Device{}, texture); }),
              "AssertionDefect: image(180, 10) `device.vk.valid` ");
}

TEST(DescriptorType, NamesAndVulkanTypes) {
    EXPECT_EQ(toString(DescriptorType::Uniform), "Uniform");
    EXPECT_EQ(toString(DescriptorType::ImageSampler), "ImageSampler");
    // A value outside the named enumerators prints as the type name with its number.
    EXPECT_EQ(toString(static_cast<DescriptorType>(7)), "DescriptorType(7)");
    EXPECT_EQ(DESCRIPTOR_TYPE_MAP[DescriptorType::Uniform], VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    Descriptor sampler{.name = "tex", .count = 1, .thetype = DescriptorType::ImageSampler};
    EXPECT_EQ(vkType(sampler), VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
}

// All four handles are valid fakes, so each case fails only on its descriptor, and the last loop
// fails only on the one handle it spoils.
TEST(DescriptorChecks, WritingNeedsHandlesForEveryElement) {
    const Device device = deviceWith({});
    DescriptorSet set;
    set.vk = fakeHandle<VkDescriptorSet>(0x300);
    set.layout.device = device;
    set.layout.vk = fakeHandle<VkDescriptorSetLayout>(0x301);

    ImageView view;
    view.vk = fakeHandle<VkImageView>(0x302);
    Sampler sampler;
    sampler.vk = fakeHandle<VkSampler>(0x303);
    // Builds an image-sampler descriptor of `count` elements holding `views` copies of one view
    // and `samplerCount` copies of one sampler.
    const auto samplers = [&](uint32_t count, size_t views, size_t samplerCount) {
        Descriptor d{.name = "tex", .count = count, .thetype = DescriptorType::ImageSampler};
        d.imageviews.assign(views, view);
        d.samplers.assign(samplerCount, sampler);
        return d;
    };
    Descriptor nullView = samplers(2, 2, 2);
    nullView.imageviews[1].vk = VK_NULL_HANDLE;
    Descriptor nullSampler = samplers(2, 2, 2);
    nullSampler.samplers[0].vk = VK_NULL_HANDLE;
    Descriptor uniform{.name = "Uniforms", .count = 1, .thetype = DescriptorType::Uniform};
    Descriptor uniformArray = uniform;
    uniformArray.count = 2;
    uniformArray.buffer.vk = fakeHandle<VkBuffer>(0x304);

    // A uniform needs a buffer handle, and a two-element uniform indexes past its single buffer
    // info. For samplers each element needs its own view and sampler: with 3 elements and only 2
    // of either, index 2 is out of range; even a count of 0 touches index 0.
    const std::vector<std::pair<Descriptor, std::string>> cases = {
        {uniform, "AssertionDefect: descriptor(131, 12) `descriptor.buffer.vk.valid` "},
        // One buffer info cannot stand for two array elements.
        {uniformArray, "IndexDefect: index 1 not in 0 .. 0"},
        {samplers(0, 0, 0), "IndexDefect: index 0 not in 0 .. -1"},
        {samplers(3, 2, 3), "IndexDefect: index 2 not in 0 .. 1"},
        {samplers(3, 3, 2), "IndexDefect: index 2 not in 0 .. 1"},
        {nullView, "AssertionDefect: descriptor(139, 14) `descriptor.imageviews[img_i].vk.valid` "},
        {nullSampler, "AssertionDefect: descriptor(140, 14) `descriptor.samplers[img_i].vk.valid` "},
    };
    // Each case runs on a copy of the set whose layout holds only that descriptor.
    for (const auto& [descriptor, message] : cases) {
        DescriptorSet one = set;
        one.layout.descriptors = {descriptor};
        EXPECT_EQ(raised([&] { writeDescriptorSet(one, 0); }), message);
    }

    const std::vector<std::pair<std::function<void(DescriptorSet&)>, std::string>> handles = {
        {[](DescriptorSet& s) { s.layout.device.vk = VK_NULL_HANDLE; },
         "descriptor(121, 10) `descriptorSet.layout.device.vk.valid` "},
        {[](DescriptorSet& s) { s.layout.vk = VK_NULL_HANDLE; },
         "descriptor(122, 10) `descriptorSet.layout.vk.valid` "},
        {[](DescriptorSet& s) { s.vk = VK_NULL_HANDLE; }, "descriptor(123, 10) `descriptorSet.vk.valid` "},
    };
    // Each lambda nulls one handle of a fresh copy, and writing is expected to stop at that
    // handle's check.
    for (const auto& [spoil, message] : handles) {
        DescriptorSet spoilt = set;
        spoil(spoilt);
        EXPECT_EQ(raised([&] { writeDescriptorSet(spoilt, 0); }), "AssertionDefect: " + message);
    }
}

// A count of -1 falls outside 0 to the largest int64, 9223372036854775807, a count of 0 yields an
// empty list, and a null layout handle is refused.
TEST(DescriptorChecks, AllocatingANegativeNumberOfSetsIsARangeError) {
    DescriptorPool pool;
    pool.device = deviceWith({});
    pool.vk = fakeHandle<VkDescriptorPool>(0x310);
    DescriptorSetLayout layout;
    layout.device = pool.device;
    layout.vk = fakeHandle<VkDescriptorSetLayout>(0x311);
    EXPECT_EQ(raised([&] { allocateDescriptorSet(pool, layout, -1); }),
              "RangeDefect: value out of range: -1 notin 0 .. 9223372036854775807");
    EXPECT_TRUE(allocateDescriptorSet(pool, layout, 0).empty());
    layout.vk = VK_NULL_HANDLE;
    EXPECT_EQ(raised([&] { allocateDescriptorSet(pool, layout, 1); }),
              "AssertionDefect: descriptor(104, 10) `layout.vk.valid` ");
}

}  // namespace
}  // namespace orvelt
