#pragma once
// Descriptor set layouts (binding i = descriptor i), pools and sets. Every set carries its
// own copy of the layout's descriptors, filled per set and written in one update.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "orvelt/core/vulkanapi.hpp"
#include "orvelt/vulkan/buffer.hpp"
#include "orvelt/vulkan/device.hpp"
#include "orvelt/vulkan/image.hpp"

namespace orvelt {

enum class DescriptorType : uint8_t { Uniform, ImageSampler };

std::string toString(DescriptorType type);

// The constant table DescriptorType → VkDescriptorType; a value outside it raises
// "key not found: ".
struct DescriptorTypeMap {
    VkDescriptorType operator[](DescriptorType type) const;
};
inline constexpr DescriptorTypeMap DESCRIPTOR_TYPE_MAP{};

struct Descriptor {
    std::string name{};
    uint32_t count = 0;
    std::vector<VkShaderStageFlagBits> stages{};
    DescriptorType thetype = DescriptorType::Uniform;
    // Uniform only.
    Buffer buffer{};
    uint64_t offset = 0;
    uint64_t size = 0;
    // ImageSampler only, one per array element, the two in parallel.
    std::vector<ImageView> imageviews{};
    std::vector<Sampler> samplers{};
};

struct DescriptorSetLayout {
    Device device{};
    VkDescriptorSetLayout vk = VK_NULL_HANDLE;
    std::vector<Descriptor> descriptors{};
};

struct DescriptorPool {
    Device device{};
    VkDescriptorPool vk = VK_NULL_HANDLE;
    uint32_t maxSets = 0;
    std::vector<std::pair<VkDescriptorType, uint32_t>> counts{};
};

struct DescriptorSet {
    VkDescriptorSet vk = VK_NULL_HANDLE;
    // A full copy made at allocation; its descriptors belong to this set.
    DescriptorSetLayout layout{};
};

VkDescriptorType vkType(const Descriptor& descriptor);

DescriptorSetLayout createDescriptorSetLayout(const Device& device,
                                              const std::vector<Descriptor>& descriptors);
// Sets are released only with their pool.
DescriptorPool createDescriptorSetPool(const Device& device,
                                       const std::vector<std::pair<VkDescriptorType, uint32_t>>& counts,
                                       uint32_t maxSets);
std::vector<DescriptorSet> allocateDescriptorSet(const DescriptorPool& pool,
                                                 const DescriptorSetLayout& layout, int64_t n);
// Descriptor i of the set's layout copy goes to binding firstBinding + i.
void writeDescriptorSet(const DescriptorSet& descriptorSet, uint32_t firstBinding);
void destroy(DescriptorPool& pool);
void destroy(DescriptorSetLayout& descriptorSetLayout);

}  // namespace orvelt
