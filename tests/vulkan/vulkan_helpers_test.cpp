// Helpers over Vulkan handles, flag masks and enumerations.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orvelt/core/vulkanapi.hpp"
#include "testing/expected_errors.hpp"
#include "testing/printers.hpp"

namespace orvelt {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::raised;

// valid tests a handle against VK_NULL_HANDLE, and reset sets it back to VK_NULL_HANDLE. Both work
// for dispatchable handles like VkDevice and non-dispatchable ones like VkBuffer.
TEST(VulkanHandles, ValidUntilReset) {
    VkBuffer buffer = reinterpret_cast<VkBuffer>(uintptr_t{42});
    EXPECT_TRUE(valid(buffer));
    reset(buffer);
    EXPECT_FALSE(valid(buffer));
    EXPECT_EQ(buffer, VK_NULL_HANDLE);

    VkDevice device = VK_NULL_HANDLE;
    EXPECT_FALSE(valid(device));
    VkSwapchainKHR swapchain = reinterpret_cast<VkSwapchainKHR>(uintptr_t{1});
    reset(swapchain);
    EXPECT_FALSE(valid(swapchain));
    // toVkBool32 maps a C++ bool onto VK_TRUE and VK_FALSE.
    EXPECT_EQ(toVkBool32(true), VK_TRUE);
    EXPECT_EQ(toVkBool32(false), VK_FALSE);
}

// toBits ORs the list as given: an empty list gives 0, R|G|B|A is 1|2|4|8 = 0xF, and the repeated
// VERTEX_BUFFER bit (0x80) with TRANSFER_DST (0x2) gives 0x82.
TEST(VulkanFlags, ToBitsOrsTheListAsItIs) {
    EXPECT_EQ(toBits(std::vector<VkColorComponentFlagBits>{}), 0u);
    EXPECT_EQ(toBits(std::vector{VK_COLOR_COMPONENT_R_BIT, VK_COLOR_COMPONENT_G_BIT,
                                 VK_COLOR_COMPONENT_B_BIT, VK_COLOR_COMPONENT_A_BIT}),
              0xFu);
    EXPECT_EQ(toBits(std::vector{VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                                 VK_BUFFER_USAGE_TRANSFER_DST_BIT}),
              0x82u);
}

// toEnums walks the mask from the lowest bit and keeps only bits that are defined enumerants.
// Undefined bits such as 0x400 here are dropped, and 0x7FFFFFFF yields the 10 defined queue bits.
TEST(VulkanFlags, ToEnumsListsTheDefinedSetBitsLowestFirst) {
    EXPECT_THAT(toEnums<VkQueueFlagBits>(0x7),
                ElementsAre(VK_QUEUE_GRAPHICS_BIT, VK_QUEUE_COMPUTE_BIT, VK_QUEUE_TRANSFER_BIT));
    EXPECT_THAT(toEnums<VkQueueFlagBits>(0x400), IsEmpty());
    EXPECT_THAT(toEnums<VkQueueFlagBits>(0), IsEmpty());
    EXPECT_EQ(toEnums<VkQueueFlagBits>(0x7FFFFFFF).size(), 10u);
    EXPECT_THAT(toEnums<VkDebugUtilsMessageTypeFlagBitsEXT>(0xF),
                ElementsAre(VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT,
                            VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT,
                            VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT,
                            VK_DEBUG_UTILS_MESSAGE_TYPE_DEVICE_ADDRESS_BINDING_BIT_EXT));
    // Of 0xFF, only the three defined heap bits come back.
    EXPECT_THAT(toEnums<VkMemoryHeapFlagBits>(0xFF), ElementsAre(0x1, 0x2, 0x4));
    EXPECT_EQ(toEnums<VkMemoryPropertyFlagBits>(0xFFFF).size(), 9u);
    // Bit 31 does not fit the signed 32-bit range the mask is converted to, so toEnums raises
    // RangeDefect instead of returning.
    EXPECT_EQ(raised([] { toEnums<VkQueueFlagBits>(0x80000000u); }),
              "RangeDefect: value out of range: 2147483648 notin -2147483648 .. 2147483647");
}

// Both masks pass through the same signed range check, so a mask with bit 31 raises on either
// side. When both have it, the left one is reported first.
TEST(VulkanFlags, MaskEqualityRejectsBit31OnEitherSide) {
    EXPECT_TRUE(flagsEqual(0x7, 0x7));
    EXPECT_FALSE(flagsEqual(0x7, 0x6));
    EXPECT_EQ(raised([] { flagsEqual(0x1, 0x80000001u); }),
              "RangeDefect: value out of range: 2147483649 notin -2147483648 .. 2147483647");
    EXPECT_EQ(raised([] { flagsEqual(0xFFFFFFFFu, 0x80000001u); }),
              "RangeDefect: value out of range: 4294967295 notin -2147483648 .. 2147483647");
}

// toString gives the enumerant's Vulkan name, or an empty string for a value with no single name,
// such as the two-bit 0x11.
TEST(VulkanTextForms, EnumerationValuesByTheirVulkanNames) {
    EXPECT_EQ(toString(VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT),
              "VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT");
    EXPECT_EQ(toString(static_cast<VkDebugUtilsMessageSeverityFlagBitsEXT>(0x11)), "");
    EXPECT_EQ(toString(static_cast<VkFilter>(2)), "");
    EXPECT_EQ(toString(VK_FILTER_CUBIC_EXT), "VK_FILTER_CUBIC_EXT");
    EXPECT_EQ(toString(static_cast<VkIndexType>(1000265000)), "VK_INDEX_TYPE_UINT8_EXT");
    EXPECT_EQ(toString(VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE),
              "VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE");
    EXPECT_EQ(toString(static_cast<VkMemoryHeapFlagBits>(0x4)), "VK_MEMORY_HEAP_SEU_SAFE_BIT");
    EXPECT_EQ(toString(VK_MEMORY_PROPERTY_RDMA_CAPABLE_BIT_NV), "VK_MEMORY_PROPERTY_RDMA_CAPABLE_BIT_NV");
    EXPECT_EQ(toString(static_cast<VkBufferUsageFlagBits>(0x40000)), "VK_BUFFER_USAGE_RESERVED_18_BIT_QCOM");
    EXPECT_EQ(toString(static_cast<VkBufferUsageFlagBits>(0x4000000)),
              "VK_BUFFER_USAGE_PUSH_DESCRIPTORS_DESCRIPTOR_BUFFER_BIT_EXT");
    // Each single bit from 0x1 through 0x4000000, 27 in all, must have a VK_BUFFER_USAGE_ name.
    for (uint32_t bit = 1; bit <= 0x4000000; bit <<= 1) {
        EXPECT_THAT(toString(static_cast<VkBufferUsageFlagBits>(bit)), ::testing::StartsWith("VK_BUFFER_USAGE_"))
            << bit;
    }
    // Inside lists, as the debug callback prints the message types.
    EXPECT_EQ(toString(toEnums<VkDebugUtilsMessageTypeFlagBitsEXT>(0x3)),
              "@[VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT, "
              "VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT]");
}

// Handles print as their type name with the unsigned decimal value, so ~0 becomes
// 18446744073709551615 and bit 63 is not shown as negative.
TEST(VulkanTextForms, HandlesInUnsignedDecimal) {
    EXPECT_EQ(toString(VkPipeline{VK_NULL_HANDLE}), "VkPipeline(0)");
    EXPECT_EQ(toString(reinterpret_cast<VkBuffer>(~uintptr_t{0})), "VkBuffer(18446744073709551615)");
    EXPECT_EQ(toString(reinterpret_cast<VkBuffer>(uintptr_t{1} << 63)), "VkBuffer(9223372036854775808)");

    // A handle can key a HashTable, and a missing key raises KeyError with the handle's text form.
    HashTable<VkPipeline, int> byPipeline;
    byPipeline.set(reinterpret_cast<VkPipeline>(uintptr_t{7}), 1);
    EXPECT_EQ(byPipeline[reinterpret_cast<VkPipeline>(uintptr_t{7})], 1);
    EXPECT_EQ(raised([&] { byPipeline[reinterpret_cast<VkPipeline>(uintptr_t{5})]; }),
              "KeyError: key not found: VkPipeline(5)");
}

}  // namespace
}  // namespace orvelt
