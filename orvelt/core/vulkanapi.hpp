#pragma once
// The Vulkan API as the engine reaches it: one process-wide pointer per command, named
// like the command and fetched at run time through vkGetInstanceProcAddr, the only symbol
// taken from the loader library. Device-level commands are fetched through the instance
// too, so one set of pointers serves whatever device is current.
//
// Also the small helpers over Vulkan handles, flag masks and enumerations.

#include <concepts>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "orvelt/core/utils.hpp"
#include "orvelt/core/vulkan_commands.hpp"
#include "orvelt/support/tables.hpp"

namespace orvelt {

// The opened loader library; null when it could not be opened. Never closed.
extern void* vulkanLib;

// Extension name -> the loader of that extension's commands (and its requirements').
extern HashTable<std::string, VulkanLoader> EXTENSION_LOADERS;

// Start-up step: opens the loader library (Exception "Unable to load vulkan library"),
// takes vkGetInstanceProcAddr from it (LibraryError "could not find symbol: ..."), builds
// EXTENSION_LOADERS and fetches the four global commands with a null instance.
void loadVulkanLibrary(const char* libraryName = "libvulkan.so.1");

// Shutdown step: empties EXTENSION_LOADERS.
void releaseExtensionLoaders();

// The core commands of Vulkan 1.0 to 1.3 for `instance`.
void loadVulkan(VkInstance instance);

// Runs the loader of `extension`; a name without a row (a layer, a misspelling, another
// platform's surface) is ignored.
void loadExtension(VkInstance instance, std::string_view extension);

// ---- Handles ----

template <class T>
concept VulkanHandle =
    std::same_as<T, VkInstance> || std::same_as<T, VkPhysicalDevice> ||
    std::same_as<T, VkDevice> || std::same_as<T, VkQueue> || std::same_as<T, VkCommandBuffer> ||
    std::same_as<T, VkSurfaceKHR> || std::same_as<T, VkDeviceMemory> ||
    std::same_as<T, VkCommandPool> || std::same_as<T, VkBuffer> || std::same_as<T, VkImage> ||
    std::same_as<T, VkImageView> || std::same_as<T, VkSampler> ||
    std::same_as<T, VkShaderModule> || std::same_as<T, VkPipelineLayout> ||
    std::same_as<T, VkPipeline> || std::same_as<T, VkDescriptorSetLayout> ||
    std::same_as<T, VkDescriptorPool> || std::same_as<T, VkDescriptorSet> ||
    std::same_as<T, VkRenderPass> || std::same_as<T, VkFramebuffer> ||
    std::same_as<T, VkFence> || std::same_as<T, VkSemaphore> ||
    std::same_as<T, VkSwapchainKHR> || std::same_as<T, VkDebugUtilsMessengerEXT>;

// Handles of both kinds are pointers on this platform, so `==` between two handles of one
// kind is the built-in comparison of their values.
template <VulkanHandle H>
constexpr bool valid(H handle) {
    return handle != VK_NULL_HANDLE;
}

template <VulkanHandle H>
constexpr void reset(H& handle) {
    handle = VK_NULL_HANDLE;
}

constexpr VkBool32 toVkBool32(bool value) {
    return value ? VK_TRUE : VK_FALSE;
}

// Pointers to the texts, for the name arrays of create infos; valid while `texts` lives
// unchanged.
std::vector<const char*> cStrings(const std::vector<std::string>& texts);

// Equality of two Vulkan structures by their bytes: sound for records that start zeroed
// and are filled by the driver or field by field, and copied whole.
template <class T>
    requires std::is_trivially_copyable_v<T>
bool sameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Vulkan's two-call array queries: `query(&count, nullptr)` asks for the count, then
// `query(&count, array)` fills that many. Keeps only the entries the second call reports.
template <class T, class Query>
std::vector<T> queryArray(Query&& query) {
    uint32_t count = 0;
    query(&count, static_cast<T*>(nullptr));
    if (count == 0) return {};
    std::vector<T> items(count);
    query(&count, toCPointer(items));
    if (count < items.size()) items.resize(count);
    return items;
}

// ---- Flag masks and lists of flag bits ----

// The range error of a flag mask with bit 31 set, which no Vulkan flag defines:
// RangeDefect "value out of range: <value> notin -2147483648 .. 2147483647".
[[noreturn]] void raiseFlagRangeError(uint32_t value);

// Equality of two flag masks of one type (queue flags, sample counts, ...); bit 31 in
// either operand is a range error.
inline bool flagsEqual(VkFlags left, VkFlags right) {
    if (left & 0x80000000u) raiseFlagRangeError(left);
    bool equal = left == right;
    if (right & 0x80000000u) raiseFlagRangeError(right);
    return equal;
}

template <class Bit>
    requires std::is_enum_v<Bit>
VkFlags toBits(const std::vector<Bit>& bits) {
    VkFlags mask = 0;
    for (Bit bit : bits) mask |= static_cast<VkFlags>(bit);
    return mask;
}

// The bits of the enumerations that toEnums serves, as the engine knows them.
template <class Bit>
constexpr VkFlags definedBits() {
    if constexpr (std::same_as<Bit, VkDebugUtilsMessageTypeFlagBitsEXT>) return 0xF;
    else if constexpr (std::same_as<Bit, VkQueueFlagBits>) return 0x3FF;
    else if constexpr (std::same_as<Bit, VkMemoryHeapFlagBits>) return 0x7;
    else if constexpr (std::same_as<Bit, VkMemoryPropertyFlagBits>) return 0x1FF;
    else return 0;
}

// The defined bits of `Bit` that are set in `mask`, lowest first; other bits are dropped.
template <class Bit>
    requires(definedBits<Bit>() != 0)
std::vector<Bit> toEnums(VkFlags mask) {
    if (mask & 0x80000000u) raiseFlagRangeError(mask);
    std::vector<Bit> bits;
    for (VkFlags bit = 1; bit != 0x80000000u; bit <<= 1) {
        if (mask & bit & definedBits<Bit>()) bits.push_back(static_cast<Bit>(bit));
    }
    return bits;
}

}  // namespace orvelt

// Text forms: an enumeration value by its Vulkan name ("" for a value without one), a
// VkPipeline or VkBuffer as "VkPipeline(<unsigned value>)". They sit in the global
// namespace with the Vulkan types, so that argument-dependent lookup finds them from the
// engine's generic text forms (lists, table keys).
std::string toString(VkDebugUtilsMessageSeverityFlagBitsEXT value);
std::string toString(VkDebugUtilsMessageTypeFlagBitsEXT value);
std::string toString(VkMemoryHeapFlagBits value);
std::string toString(VkMemoryPropertyFlagBits value);
std::string toString(VkBufferUsageFlagBits value);
std::string toString(VkFilter value);
std::string toString(VkSamplerAddressMode value);
std::string toString(VkIndexType value);
std::string toString(VkPipeline handle);
std::string toString(VkBuffer handle);
