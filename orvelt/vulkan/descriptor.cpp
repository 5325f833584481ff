/*
 * Translates descriptor kinds to Vulkan types and manages descriptor set layouts, pools and sets.
 * A layout keeps its Descriptor list, with descriptor i bound at binding i. Each allocated
 * DescriptorSet keeps a copy of its layout. writeDescriptorSet later reads the buffers, image
 * views and samplers from that copy to fill the set. destroy frees pools and layouts and resets
 * their handles.
 */
#include "orvelt/vulkan/descriptor.hpp"

#include "orvelt/support/errors.hpp"
#include "orvelt/support/textform.hpp"

namespace orvelt {

// Values outside the two enumerators print their number; for example, a value of 7 gives
// DescriptorType(7).
std::string toString(DescriptorType type) {
    switch (type) {
        case DescriptorType::Uniform: return "Uniform";
        case DescriptorType::ImageSampler: return "ImageSampler";
    }
    return "DescriptorType(" + toString(static_cast<unsigned>(type)) + ")";
}

// Control leaves the switch only for values outside the enumerators, and those raise KeyError
// instead of yielding a Vulkan type.
VkDescriptorType DescriptorTypeMap::operator[](DescriptorType type) const {
    switch (type) {
        case DescriptorType::Uniform: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        case DescriptorType::ImageSampler: return VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    }
    throw KeyError("key not found: " + toString(type));
}

VkDescriptorType vkType(const Descriptor& descriptor) {
    return DESCRIPTOR_TYPE_MAP[descriptor.thetype];
}

DescriptorSetLayout createDescriptorSetLayout(const Device& device,
                                              const std::vector<Descriptor>& descriptors) {
    ORVELT_ASSERT(valid(device.vk), "descriptor(57, 10)", "device.vk.valid");
    DescriptorSetLayout result;
    result.device = device;
    // Stored so that sets allocated from this layout can later find their buffers and images
    // through it.
    result.descriptors = descriptors;
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    // Bindings are numbered by position from 0, and each descriptor's count becomes the array size
    // of its binding.
    for (uint32_t i = 0; i < descriptors.size(); ++i) {
        const Descriptor& descriptor = descriptors[i];
        bindings.push_back({
            .binding = i,
            .descriptorType = DESCRIPTOR_TYPE_MAP[descriptor.thetype],
            .descriptorCount = descriptor.count,
            .stageFlags = toBits(descriptor.stages),
            .pImmutableSamplers = nullptr,
        });
    }
    // An empty list gives a layout with no bindings and a null binding pointer.
    VkDescriptorSetLayoutCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO,
        .pNext = nullptr,
        .flags = 0,
        .bindingCount = static_cast<uint32_t>(bindings.size()),
        .pBindings = bindings.empty() ? nullptr : bindings.data(),
    };
    vkCreateDescriptorSetLayout(device.vk, &info, nullptr, &result.vk);
    return result;
}

DescriptorPool createDescriptorSetPool(const Device& device,
                                       const std::vector<std::pair<VkDescriptorType, uint32_t>>& counts,
                                       uint32_t maxSets) {
    ORVELT_ASSERT(valid(device.vk), "descriptor(82, 10)", "device.vk.valid");
    DescriptorPool result;
    result.device = device;
    result.maxSets = maxSets;
    result.counts = counts;
    std::vector<VkDescriptorPoolSize> sizes;
    // Each (type, count) pair becomes one pool size. maxSets separately limits how many sets the
    // pool can hold.
    for (const auto& [type, count] : counts) sizes.push_back({.type = type, .descriptorCount = count});
    VkDescriptorPoolCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO,
        .pNext = nullptr,
        .flags = 0,
        .maxSets = maxSets,
        .poolSizeCount = static_cast<uint32_t>(sizes.size()),
        .pPoolSizes = sizes.empty() ? nullptr : sizes.data(),
    };
    vkCreateDescriptorPool(device.vk, &info, nullptr, &result.vk);
    return result;
}

std::vector<DescriptorSet> allocateDescriptorSet(const DescriptorPool& pool,
                                                 const DescriptorSetLayout& layout, int64_t n) {
    ORVELT_ASSERT(valid(pool.device.vk), "descriptor(101, 10)", "pool.device.vk.valid");
    ORVELT_ASSERT(valid(pool.vk), "descriptor(102, 10)", "pool.vk.valid");
    ORVELT_ASSERT(valid(layout.device.vk), "descriptor(103, 10)", "layout.device.vk.valid");
    ORVELT_ASSERT(valid(layout.vk), "descriptor(104, 10)", "layout.vk.valid");
    // A negative n raises RangeDefect before any vector is sized from it.
    if (n < 0)
        throw RangeDefect("value out of range: " + toString(n) + " notin 0 .. 9223372036854775807");
    // Vulkan takes one layout per set, so the same layout is repeated n times.
    std::vector<VkDescriptorSetLayout> layouts(static_cast<size_t>(n), layout.vk);
    // Vulkan leaves every handle null when the pool cannot give all n sets.
    std::vector<VkDescriptorSet> handles(static_cast<size_t>(n), VK_NULL_HANDLE);
    // With n == 0, no Vulkan call is made and the result is empty.
    if (n > 0) {
        VkDescriptorSetAllocateInfo info{
            .sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO,
            .pNext = nullptr,
            .descriptorPool = pool.vk,
            .descriptorSetCount = static_cast<uint32_t>(n),
            .pSetLayouts = layouts.data(),
        };
        vkAllocateDescriptorSets(pool.device.vk, &info, handles.data());
    }
    std::vector<DescriptorSet> result;
    result.reserve(handles.size());
    // Each set carries its own copy of the layout, which writeDescriptorSet reads.
    for (VkDescriptorSet handle : handles) result.push_back({.vk = handle, .layout = layout});
    return result;
}

// Writes every descriptor of the set's layout in one update. Descriptor i lands at binding
// firstBinding + i, so firstBinding 2 puts the first descriptor at binding 2.
void writeDescriptorSet(const DescriptorSet& descriptorSet, uint32_t firstBinding) {
    const DescriptorSetLayout& layout = descriptorSet.layout;
    ORVELT_ASSERT(valid(layout.device.vk), "descriptor(121, 10)",
                  "descriptorSet.layout.device.vk.valid");
    ORVELT_ASSERT(valid(layout.vk), "descriptor(122, 10)", "descriptorSet.layout.vk.valid");
    ORVELT_ASSERT(valid(descriptorSet.vk), "descriptor(123, 10)", "descriptorSet.vk.valid");

    const size_t n = layout.descriptors.size();
    // Sized up front: the writes point into these, so they must not move before the update.
    std::vector<VkDescriptorBufferInfo> bufferInfos(n);
    // There is one inner vector per descriptor. The outer vector never grows, so each inner data()
    // pointer stays valid until vkUpdateDescriptorSets.
    std::vector<std::vector<VkDescriptorImageInfo>> imageInfos(n);
    std::vector<VkWriteDescriptorSet> writes;
    writes.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const Descriptor& descriptor = layout.descriptors[i];
        VkWriteDescriptorSet write{
            .sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
            .pNext = nullptr,
            .dstSet = descriptorSet.vk,
            .dstBinding = firstBinding + static_cast<uint32_t>(i),
            .dstArrayElement = 0,
            .descriptorCount = descriptor.count,
            .descriptorType = DESCRIPTOR_TYPE_MAP[descriptor.thetype],
            .pImageInfo = nullptr,
            .pBufferInfo = nullptr,
            .pTexelBufferView = nullptr,
        };
        if (descriptor.thetype == DescriptorType::Uniform) {
            ORVELT_ASSERT(valid(descriptor.buffer.vk), "descriptor(131, 12)",
                          "descriptor.buffer.vk.valid");
            // Vulkan reads `count` buffer infos and the descriptor holds one.
            if (descriptor.count > 1) raiseIndexError(1, 0, 0);
            // The range written is descriptor.offset and descriptor.size, not the whole buffer.
            bufferInfos[i] = {.buffer = descriptor.buffer.vk,
                              .offset = descriptor.offset,
                              .range = descriptor.size};
            write.pBufferInfo = &bufferInfos[i];
        } else {
            std::vector<VkDescriptorImageInfo>& infos = imageInfos[i];
            // Element k needs both image view k and sampler k. For example, count 3 with two image
            // views stops at element 2, reporting the range 0..1.
            for (uint32_t element = 0; element < descriptor.count; ++element) {
                if (element >= descriptor.imageviews.size())
                    raiseIndexError(element, 0, int64_t(descriptor.imageviews.size()) - 1);
                ORVELT_ASSERT(valid(descriptor.imageviews[element].vk), "descriptor(139, 14)",
                              "descriptor.imageviews[img_i].vk.valid");
                if (element >= descriptor.samplers.size())
                    raiseIndexError(element, 0, int64_t(descriptor.samplers.size()) - 1);
                ORVELT_ASSERT(valid(descriptor.samplers[element].vk), "descriptor(140, 14)",
                              "descriptor.samplers[img_i].vk.valid");
                // The images are declared in the shader-read-only-optimal layout, so they must be
                // in that layout whenever the set is used.
                infos.push_back({.sampler = descriptor.samplers[element].vk,
                                 .imageView = descriptor.imageviews[element].vk,
                                 .imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
            }
            // An empty array has no first element to point at.
            if (infos.empty()) raiseIndexError(0, 0, -1);
            write.pImageInfo = infos.data();
        }
        writes.push_back(write);
    }
    // An empty layout still makes the update call, with zero writes and a null pointer.
    vkUpdateDescriptorSets(layout.device.vk, static_cast<uint32_t>(writes.size()),
                           writes.empty() ? nullptr : writes.data(), 0, nullptr);
}

void destroy(DescriptorPool& pool) {
    ORVELT_ASSERT(valid(pool.device.vk), "descriptor(158, 10)", "pool.device.vk.valid");
    ORVELT_ASSERT(valid(pool.vk), "descriptor(159, 10)", "pool.vk.valid");
    // Destroying the pool also frees every set allocated from it, so those DescriptorSet handles
    // are unusable afterwards.
    vkDestroyDescriptorPool(pool.device.vk, pool.vk, nullptr);
    reset(pool.vk);
}

void destroy(DescriptorSetLayout& descriptorSetLayout) {
    ORVELT_ASSERT(valid(descriptorSetLayout.device.vk), "descriptor(164, 10)",
                  "descriptorSetLayout.device.vk.valid");
    ORVELT_ASSERT(valid(descriptorSetLayout.vk), "descriptor(165, 10)",
                  "descriptorSetLayout.vk.valid");
    // The handle is reset after destruction so that a second destroy fails the validity assertion.
    vkDestroyDescriptorSetLayout(descriptorSetLayout.device.vk, descriptorSetLayout.vk, nullptr);
    reset(descriptorSetLayout.vk);
}

}  // namespace orvelt
