/*
 * Replaces the Vulkan commands the engine uses to list GPUs, query them and create a device with
 * static fakes driven by a list of FakeGpu descriptions. FakeGpus installs each fake into the
 * global function pointer and into its own FakeProcAddr, so direct calls and fetched pointers
 * reach the same code; its destructor puts every pointer back. Handles are numbers derived from a
 * GPU's index and turned back into it by division. What vkCreateDevice received is copied into a
 * DeviceRequest for tests to inspect.
 */
#pragma once
// Made-up GPUs behind the device-list, property, family, extension, surface-support and
// device-creation commands, for the choices no real driver here offers (several GPUs,
// missing extensions, families split between drawing and presenting).

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "orvelt/vulkan/device.hpp"
#include "vulkan/fake_procaddr.hpp"

namespace orvelt::testing {

struct FakeFamily {
    // The family's queue flags, and whether the fake surface-support query reports presentation
    // for it.
    VkQueueFlags flags = 0;
    bool presents = false;
};

struct FakeGpu {
    VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
    bool swapchain = true;
    std::vector<FakeFamily> families;
};

// Graphics with transfer; PRESENTS carries only transfer, so it can present but not draw.
inline constexpr VkQueueFlags G = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_TRANSFER_BIT;
inline const FakeFamily DRAWS{G, false};
inline const FakeFamily PRESENTS{VK_QUEUE_TRANSFER_BIT, true};
inline const FakeFamily DRAWS_AND_PRESENTS{G, true};

// What the fake vkCreateDevice was given, copied out of the create info.
struct DeviceRequest {
    // Copied as whole structs, so their pointer fields still refer to the caller's memory;
    // `priorities` keeps each first priority by value.
    std::vector<VkDeviceQueueCreateInfo> queues;
    std::vector<float> priorities;
    std::vector<std::string> layers;
    std::vector<std::string> extensions;
    // True when pEnabledFeatures is null, as Vulkan requires when the features travel in pNext.
    bool featuresPointerNull = false;
    VkPhysicalDeviceFeatures2 features{};
    VkPhysicalDeviceUniformBufferStandardLayoutFeatures standardLayout{};
    // True when the standard-layout struct's pNext is null, so the chain has exactly the two
    // links.
    bool chainEnds = false;
};

class FakeGpus {
public:
    // Members are built before this body runs, so procAddr_ already answers vkGetInstanceProcAddr
    // when install registers each fake. Resetting the record and the result here clears an earlier
    // instance's failDeviceCreation.
    explicit FakeGpus(std::vector<FakeGpu> gpus) {
        gpus_ = std::move(gpus);
        request_ = {};
        createResult_ = VK_SUCCESS;
        install(vkEnumeratePhysicalDevices, "vkEnumeratePhysicalDevices", &enumerate);
        install(vkGetPhysicalDeviceProperties, "vkGetPhysicalDeviceProperties", &properties);
        install(vkGetPhysicalDeviceFeatures2, "vkGetPhysicalDeviceFeatures2", &features);
        install(vkGetPhysicalDeviceQueueFamilyProperties, "vkGetPhysicalDeviceQueueFamilyProperties",
                &families);
        install(vkEnumerateDeviceExtensionProperties, "vkEnumerateDeviceExtensionProperties",
                &extensions);
        install(vkGetPhysicalDeviceSurfaceSupportKHR, "vkGetPhysicalDeviceSurfaceSupportKHR", &support);
        install(vkCreateDevice, "vkCreateDevice", &createDevice);
        install(vkGetDeviceQueue, "vkGetDeviceQueue", &deviceQueue);
    }
    ~FakeGpus() {
        // Restores in reverse install order; procAddr_ is destroyed after this body and so
        // restores vkGetInstanceProcAddr last.
        for (auto it = restore_.rbegin(); it != restore_.rend(); ++it) (*it)();
    }
    FakeGpus(const FakeGpus&) = delete;
    FakeGpus& operator=(const FakeGpus&) = delete;

    // Fixed non-null handles; the fakes ignore these arguments, so only their values matter.
    static Instance instance() {
        return {reinterpret_cast<VkInstance>(uintptr_t{0x7000}),
                reinterpret_cast<VkSurfaceKHR>(uintptr_t{0x7100})};
    }
    static VkPhysicalDevice handleOf(size_t gpu) {
        // Index 0 gives 0x1000 and index 1 gives 0x2000; gpuOf reverses this.
        return reinterpret_cast<VkPhysicalDevice>(uintptr_t{0x1000} * (gpu + 1));
    }
    // The queue vkGetDeviceQueue hands out for a family.
    static VkQueue queueOf(uint32_t family) {
        return reinterpret_cast<VkQueue>(uintptr_t{0x9000} + family);
    }
    static VkDevice deviceHandle() { return reinterpret_cast<VkDevice>(uintptr_t{0x8000}); }

    const DeviceRequest& request() const { return request_; }
    // Applies to every later vkCreateDevice until the next FakeGpus is constructed.
    void failDeviceCreation() { createResult_ = VK_ERROR_INITIALIZATION_FAILED; }

private:
    // Captures the global pointer by reference and its old value by copy, so the destructor can
    // put the old value back.
    template <class Fn>
    void install(Fn& pointer, const char* name, Fn fake) {
        Fn saved = pointer;
        restore_.push_back([&pointer, saved] { pointer = saved; });
        pointer = fake;
        procAddr_.answer(name, fake);
    }

    static const FakeGpu& gpuOf(VkPhysicalDevice handle) {
        // .at throws std::out_of_range for a handle whose index is past the list, e.g. 0x3000 when
        // there are two GPUs.
        return gpus_.at(reinterpret_cast<uintptr_t>(handle) / 0x1000 - 1);
    }

    // The usual two-call pattern: a null `out` asks for the count; otherwise at most *count items
    // are copied and *count becomes the number written. Always reports VK_SUCCESS.
    template <class T>
    static VkResult fill(uint32_t* count, T* out, const std::vector<T>& items) {
        if (out) {
            *count = std::min<uint32_t>(*count, static_cast<uint32_t>(items.size()));
            std::copy_n(items.begin(), *count, out);
        } else {
            *count = static_cast<uint32_t>(items.size());
        }
        return VK_SUCCESS;
    }

    static VKAPI_ATTR VkResult VKAPI_CALL enumerate(VkInstance, uint32_t* count, VkPhysicalDevice* out) {
        std::vector<VkPhysicalDevice> handles;
        for (size_t i = 0; i < gpus_.size(); ++i) handles.push_back(handleOf(i));
        return fill(count, out, handles);
    }
    static VKAPI_ATTR void VKAPI_CALL properties(VkPhysicalDevice handle, VkPhysicalDeviceProperties* out) {
        *out = {};
        out->deviceType = gpuOf(handle).type;
        // The name uses the handle's multiple of 0x1000, which is the index plus one.
        std::string name = "fake gpu " + std::to_string(reinterpret_cast<uintptr_t>(handle) / 0x1000);
        std::memcpy(out->deviceName, name.c_str(), name.size() + 1);
    }
    static VKAPI_ATTR void VKAPI_CALL features(VkPhysicalDevice, VkPhysicalDeviceFeatures2* out) {
        // Only the inner struct is written, so sType and pNext stay as the caller set them.
        out->features = {};
        out->features.samplerAnisotropy = VK_TRUE;
    }
    static VKAPI_ATTR void VKAPI_CALL families(VkPhysicalDevice handle, uint32_t* count,
                                               VkQueueFamilyProperties* out) {
        std::vector<VkQueueFamilyProperties> all;
        for (const FakeFamily& family : gpuOf(handle).families) {
            VkQueueFamilyProperties p{};
            p.queueFlags = family.flags;
            p.queueCount = 1;
            all.push_back(p);
        }
        // The result is dropped because this command returns void.
        fill(count, out, all);
    }
    static VKAPI_ATTR VkResult VKAPI_CALL extensions(VkPhysicalDevice handle, const char*,
                                                     uint32_t* count, VkExtensionProperties* out) {
        std::vector<VkExtensionProperties> all;
        for (const char* name : {"VK_KHR_maintenance4", "VK_KHR_swapchain"}) {
            // A GPU whose swapchain flag is false lists only VK_KHR_maintenance4.
            if (!gpuOf(handle).swapchain && std::string(name) == "VK_KHR_swapchain") continue;
            VkExtensionProperties p{};
            std::strcpy(p.extensionName, name);
            all.push_back(p);
        }
        return fill(count, out, all);
    }
    // Answers from the family's presents flag whatever the surface is; an out-of-range family
    // throws from .at.
    static VKAPI_ATTR VkResult VKAPI_CALL support(VkPhysicalDevice handle, uint32_t family,
                                                  VkSurfaceKHR, VkBool32* out) {
        *out = toVkBool32(gpuOf(handle).families.at(family).presents);
        return VK_SUCCESS;
    }
    static VKAPI_ATTR VkResult VKAPI_CALL createDevice(VkPhysicalDevice, const VkDeviceCreateInfo* info,
                                                       const VkAllocationCallbacks*, VkDevice* out) {
        DeviceRequest& r = request_;
        // Reset on each call, so request() shows only the latest creation.
        r = {};
        for (uint32_t i = 0; i < info->queueCreateInfoCount; ++i) {
            r.queues.push_back(info->pQueueCreateInfos[i]);
            r.priorities.push_back(info->pQueueCreateInfos[i].pQueuePriorities[0]);
        }
        for (uint32_t i = 0; i < info->enabledLayerCount; ++i) r.layers.push_back(info->ppEnabledLayerNames[i]);
        for (uint32_t i = 0; i < info->enabledExtensionCount; ++i) {
            r.extensions.push_back(info->ppEnabledExtensionNames[i]);
        }
        r.featuresPointerNull = info->pEnabledFeatures == nullptr;
        // The first pNext struct is recorded only if its sType is FEATURES_2, and the struct after
        // it is read as the standard-layout one.
        auto* features = static_cast<const VkPhysicalDeviceFeatures2*>(info->pNext);
        if (features && features->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2) {
            r.features = *features;
            auto* layout = static_cast<const VkPhysicalDeviceUniformBufferStandardLayoutFeatures*>(features->pNext);
            if (layout) {
                r.standardLayout = *layout;
                r.chainEnds = layout->pNext == nullptr;
            }
        }
        // Returned after recording, so a failed creation still leaves its request visible.
        if (createResult_ != VK_SUCCESS) return createResult_;
        *out = deviceHandle();
        return VK_SUCCESS;
    }
    // The queue index is ignored, so the handle depends only on the family.
    static VKAPI_ATTR void VKAPI_CALL deviceQueue(VkDevice, uint32_t family, uint32_t, VkQueue* out) {
        *out = queueOf(family);
    }

    // Static because the fakes are plain function pointers with no context argument through which
    // to find an instance; a second live FakeGpus therefore replaces the first's GPUs and record.
    static inline std::vector<FakeGpu> gpus_;
    static inline DeviceRequest request_;
    static inline VkResult createResult_ = VK_SUCCESS;
    FakeProcAddr procAddr_;
    std::vector<std::function<void()>> restore_;
};

}  // namespace orvelt::testing
