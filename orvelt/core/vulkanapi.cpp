/*
 * Binds the engine to Vulkan at run time. loadVulkanLibrary opens the loader library and keeps its
 * vkGetInstanceProcAddr. Through it, it fetches the commands usable before an instance exists,
 * then fills EXTENSION_LOADERS with one loader per extension name. Once an instance exists,
 * loadVulkan and loadExtension fetch the rest through the same pointer, so both depend on
 * loadVulkanLibrary having run; releaseExtensionLoaders empties the table again. The second half
 * turns enumeration values into their Vulkan names by searching small value-name tables, and
 * handles into their numeric value.
 */
#include "orvelt/core/vulkanapi.hpp"

#include "orvelt/core/vulkan_xlib_commands.hpp"
#include "orvelt/support/dynlib.hpp"

namespace orvelt {

void* vulkanLib = nullptr;
HashTable<std::string, VulkanLoader> EXTENSION_LOADERS;

void loadVulkanLibrary(const char* libraryName) {
    vulkanLib = openLibrary(libraryName);
    if (!vulkanLib) {
        // The engine start-up keeps this error pending and reports it after its first line.
        throw Exception("Unable to load vulkan library");
    }
    void* getProcAddr = findSymbol(vulkanLib, "vkGetInstanceProcAddr");
    if (!getProcAddr) throw LibraryError("could not find symbol: vkGetInstanceProcAddr");
    // Every other command pointer in the engine is fetched through this one, so this assignment
    // must precede all the vkGetInstanceProcAddr calls below and every later loader.
    vkGetInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(getProcAddr);

    // Each row pairs an extension name with its loader, so loadExtension can later find a loader
    // by the same name string the instance was created with.
    for (const ExtensionLoaderRow& row : EXTENSION_LOADER_LIST) {
        EXTENSION_LOADERS.set(row.name, row.loader);
    }
    // The Xlib surface loader comes from vulkan_xlib_commands rather than the shared list, so it
    // is registered by a call of its own.
    EXTENSION_LOADERS.set("VK_KHR_xlib_surface", loadVK_KHR_xlib_surface);

    // With a null instance, vkGetInstanceProcAddr answers only for the global commands, the ones
    // callable before an instance exists. vkEnumerateInstanceVersion can come back null from a
    // loader that implements only Vulkan 1.0.
    VkInstance none = VK_NULL_HANDLE;
    vkEnumerateInstanceVersion = reinterpret_cast<PFN_vkEnumerateInstanceVersion>(
        vkGetInstanceProcAddr(none, "vkEnumerateInstanceVersion"));
    vkEnumerateInstanceExtensionProperties =
        reinterpret_cast<PFN_vkEnumerateInstanceExtensionProperties>(
            vkGetInstanceProcAddr(none, "vkEnumerateInstanceExtensionProperties"));
    vkEnumerateInstanceLayerProperties = reinterpret_cast<PFN_vkEnumerateInstanceLayerProperties>(
        vkGetInstanceProcAddr(none, "vkEnumerateInstanceLayerProperties"));
    vkCreateInstance = reinterpret_cast<PFN_vkCreateInstance>(
        vkGetInstanceProcAddr(none, "vkCreateInstance"));
}

// After this, loadExtension finds no row for any name and loads nothing, until loadVulkanLibrary
// fills the table again.
void releaseExtensionLoaders() { EXTENSION_LOADERS.clear(); }

// The four core loaders run from 1.0 upwards against one instance; like every loader, they rely on
// the vkGetInstanceProcAddr set by loadVulkanLibrary.
void loadVulkan(VkInstance instance) {
    loadVK_VERSION10(instance);
    loadVK_VERSION11(instance);
    loadVK_VERSION12(instance);
    loadVK_VERSION13(instance);
}

void loadExtension(VkInstance instance, std::string_view extension) {
    // The table is keyed by std::string, so the view is copied into a temporary string just for
    // the lookup.
    if (const VulkanLoader* loader = EXTENSION_LOADERS.find(std::string(extension))) {
        (*loader)(instance);
    }
}

// Passing a temporary vector leaves the pointers dangling once the full expression that made it
// ends. An empty input gives an empty result, and reserve makes the single allocation up front.
std::vector<const char*> cStrings(const std::vector<std::string>& texts) {
    std::vector<const char*> pointers;
    pointers.reserve(texts.size());
    for (const std::string& text : texts) pointers.push_back(text.c_str());
    return pointers;
}

// The value prints as unsigned, so a set bit 31 shows as a number above the range it is compared
// with: 0x80000001 gives "value out of range: 2147483649 notin -2147483648 .. 2147483647".
void raiseFlagRangeError(uint32_t value) {
    throw RangeDefect("value out of range: " + std::to_string(value) +
                      " notin -2147483648 .. 2147483647");
}

}  // namespace orvelt

namespace {

// int64_t holds every 32-bit flag bit and every enumeration value, including the large extension
// values, without loss.
struct EnumName {
    int64_t value;
    const char* name;
};

// Returns the first name whose value matches exactly, else an empty string. The tables hold single
// bits, so a combined mask finds nothing: VkBufferUsageFlagBits(0x3) gives "", not two names.
template <size_t N>
std::string nameOf(const EnumName (&names)[N], int64_t value) {
    for (const EnumName& entry : names) {
        if (entry.value == value) return entry.name;
    }
    return "";
}

// Stringizes the enumerator, so the row's name is spelled exactly like the constant and its value
// comes from the Vulkan headers.
#define ORVELT_ENUM_NAME(member) {member, #member}

const EnumName severityNames[] = {
    ORVELT_ENUM_NAME(VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT),
    ORVELT_ENUM_NAME(VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT),
    ORVELT_ENUM_NAME(VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT),
    ORVELT_ENUM_NAME(VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT),
};
const EnumName messageTypeNames[] = {
    ORVELT_ENUM_NAME(VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT),
    ORVELT_ENUM_NAME(VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT),
    ORVELT_ENUM_NAME(VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT),
    ORVELT_ENUM_NAME(VK_DEBUG_UTILS_MESSAGE_TYPE_DEVICE_ADDRESS_BINDING_BIT_EXT),
};
const EnumName memoryHeapNames[] = {
    ORVELT_ENUM_NAME(VK_MEMORY_HEAP_DEVICE_LOCAL_BIT),
    ORVELT_ENUM_NAME(VK_MEMORY_HEAP_MULTI_INSTANCE_BIT),
    {0x4, "VK_MEMORY_HEAP_SEU_SAFE_BIT"},
};
const EnumName memoryPropertyNames[] = {
    ORVELT_ENUM_NAME(VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT),
    ORVELT_ENUM_NAME(VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT),
    ORVELT_ENUM_NAME(VK_MEMORY_PROPERTY_HOST_COHERENT_BIT),
    ORVELT_ENUM_NAME(VK_MEMORY_PROPERTY_HOST_CACHED_BIT),
    ORVELT_ENUM_NAME(VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT),
    ORVELT_ENUM_NAME(VK_MEMORY_PROPERTY_PROTECTED_BIT),
    ORVELT_ENUM_NAME(VK_MEMORY_PROPERTY_DEVICE_COHERENT_BIT_AMD),
    ORVELT_ENUM_NAME(VK_MEMORY_PROPERTY_DEVICE_UNCACHED_BIT_AMD),
    ORVELT_ENUM_NAME(VK_MEMORY_PROPERTY_RDMA_CAPABLE_BIT_NV),
};
// Two of these bits are reserved in the headers and have no enumerant there.
const EnumName bufferUsageNames[] = {
    ORVELT_ENUM_NAME(VK_BUFFER_USAGE_TRANSFER_SRC_BIT),
    ORVELT_ENUM_NAME(VK_BUFFER_USAGE_TRANSFER_DST_BIT),
    ORVELT_ENUM_NAME(VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT),
    ORVELT_ENUM_NAME(VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT),
    ORVELT_ENUM_NAME(VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT),
    ORVELT_ENUM_NAME(VK_BUFFER_USAGE_STORAGE_BUFFER_BIT),
    ORVELT_ENUM_NAME(VK_BUFFER_USAGE_INDEX_BUFFER_BIT),
    ORVELT_ENUM_NAME(VK_BUFFER_USAGE_VERTEX_BUFFER_BIT),
    ORVELT_ENUM_NAME(VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT),
    ORVELT_ENUM_NAME(VK_BUFFER_USAGE_CONDITIONAL_RENDERING_BIT_EXT),
    ORVELT_ENUM_NAME(VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR),
    ORVELT_ENUM_NAME(VK_BUFFER_USAGE_TRANSFORM_FEEDBACK_BUFFER_BIT_EXT),
    ORVELT_ENUM_NAME(VK_BUFFER_USAGE_TRANSFORM_FEEDBACK_COUNTER_BUFFER_BIT_EXT),
    {0x2000, "VK_BUFFER_USAGE_VIDEO_DECODE_SRC_BIT_KHR"},
    {0x4000, "VK_BUFFER_USAGE_VIDEO_DECODE_DST_BIT_KHR"},
    {0x8000, "VK_BUFFER_USAGE_VIDEO_ENCODE_DST_BIT_KHR"},
    {0x10000, "VK_BUFFER_USAGE_VIDEO_ENCODE_SRC_BIT_KHR"},
    ORVELT_ENUM_NAME(VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT),
    {0x40000, "VK_BUFFER_USAGE_RESERVED_18_BIT_QCOM"},
    ORVELT_ENUM_NAME(VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR),
    ORVELT_ENUM_NAME(VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR),
    ORVELT_ENUM_NAME(VK_BUFFER_USAGE_SAMPLER_DESCRIPTOR_BUFFER_BIT_EXT),
    ORVELT_ENUM_NAME(VK_BUFFER_USAGE_RESOURCE_DESCRIPTOR_BUFFER_BIT_EXT),
    ORVELT_ENUM_NAME(VK_BUFFER_USAGE_MICROMAP_BUILD_INPUT_READ_ONLY_BIT_EXT),
    ORVELT_ENUM_NAME(VK_BUFFER_USAGE_MICROMAP_STORAGE_BIT_EXT),
    {0x2000000, "VK_BUFFER_USAGE_RESERVED_25_BIT_AMD"},
    ORVELT_ENUM_NAME(VK_BUFFER_USAGE_PUSH_DESCRIPTORS_DESCRIPTOR_BUFFER_BIT_EXT),
};
// These are plain enumerations rather than bits; extension values such as VK_FILTER_CUBIC_EXT sit
// far from the core ones, so a search serves them where array indexing would not.
const EnumName filterNames[] = {
    ORVELT_ENUM_NAME(VK_FILTER_NEAREST),
    ORVELT_ENUM_NAME(VK_FILTER_LINEAR),
    ORVELT_ENUM_NAME(VK_FILTER_CUBIC_EXT),
};
const EnumName addressModeNames[] = {
    ORVELT_ENUM_NAME(VK_SAMPLER_ADDRESS_MODE_REPEAT),
    ORVELT_ENUM_NAME(VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT),
    ORVELT_ENUM_NAME(VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE),
    ORVELT_ENUM_NAME(VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER),
    ORVELT_ENUM_NAME(VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE),
};
const EnumName indexTypeNames[] = {
    ORVELT_ENUM_NAME(VK_INDEX_TYPE_UINT16),
    ORVELT_ENUM_NAME(VK_INDEX_TYPE_UINT32),
    ORVELT_ENUM_NAME(VK_INDEX_TYPE_NONE_KHR),
    ORVELT_ENUM_NAME(VK_INDEX_TYPE_UINT8_EXT),
};

#undef ORVELT_ENUM_NAME

// Prints the handle as an unsigned decimal number: a handle at 0x10 becomes "VkPipeline(16)" and a
// null handle becomes "VkPipeline(0)".
std::string handleText(const char* kind, const void* handle) {
    return std::string(kind) + "(" + std::to_string(reinterpret_cast<uintptr_t>(handle)) + ")";
}

}  // namespace

std::string toString(VkDebugUtilsMessageSeverityFlagBitsEXT value) {
    return nameOf(severityNames, value);
}
std::string toString(VkDebugUtilsMessageTypeFlagBitsEXT value) {
    return nameOf(messageTypeNames, value);
}
std::string toString(VkMemoryHeapFlagBits value) { return nameOf(memoryHeapNames, value); }
std::string toString(VkMemoryPropertyFlagBits value) { return nameOf(memoryPropertyNames, value); }
std::string toString(VkBufferUsageFlagBits value) { return nameOf(bufferUsageNames, value); }
std::string toString(VkFilter value) { return nameOf(filterNames, value); }
std::string toString(VkSamplerAddressMode value) { return nameOf(addressModeNames, value); }
std::string toString(VkIndexType value) { return nameOf(indexTypeNames, value); }
std::string toString(VkPipeline handle) { return handleText("VkPipeline", handle); }
std::string toString(VkBuffer handle) { return handleText("VkBuffer", handle); }
