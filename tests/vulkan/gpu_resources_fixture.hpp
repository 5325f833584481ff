#pragma once
// The fixture of the GPU resource tests: the shared bring-up with validation, stand-ins
// that count submissions and record flushes, and helpers to read buffers back.

#include <cstdint>
#include <vector>

#include "orvelt/vulkan/buffer.hpp"
#include "vulkan/gpu_fixture.hpp"

namespace orvelt::testing {

// Counting stand-ins that forward to the driver.
inline PFN_vkQueueSubmit realQueueSubmit;
inline int submits = 0;
inline VKAPI_ATTR VkResult VKAPI_CALL countSubmit(VkQueue queue, uint32_t count, const VkSubmitInfo* infos,
                                           VkFence fence) {
    ++submits;
    return realQueueSubmit(queue, count, infos, fence);
}

inline PFN_vkFlushMappedMemoryRanges realFlush;
inline std::vector<VkMappedMemoryRange> flushes;
inline VKAPI_ATTR VkResult VKAPI_CALL recordFlush(VkDevice device, uint32_t count,
                                           const VkMappedMemoryRange* ranges) {
    flushes.insert(flushes.end(), ranges, ranges + count);
    return realFlush(device, count, ranges);
}

class GpuResources : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        submits = 0;
        flushes.clear();
        realQueueSubmit = vkQueueSubmit;
        realFlush = vkFlushMappedMemoryRanges;
    }

    const Device& device() { return gpu().device; }

    // A device like the real one whose queue families claim no transfer support.
    Device withoutTransferQueues() {
        Device result = device();
        result.queues.clear();
        for (const auto& entry : device().queues) {
            Queue queue = entry.value;
            std::erase(queue.family.flags, VK_QUEUE_TRANSFER_BIT);
            result.queues.set(queue.family, queue);
        }
        return result;
    }

    // The bytes of `buffer`, read through a host-visible buffer it is copied into.
    std::vector<uint8_t> readBack(const Buffer& buffer) {
        Buffer readable = createBuffer(device(), buffer.size, {VK_BUFFER_USAGE_TRANSFER_DST_BIT},
                                       true, false, true);
        EXPECT_TRUE(readable.memory().canMap);
        copy(buffer, readable, 0);
        const auto* bytes = static_cast<const uint8_t*>(readable.memory().data);
        std::vector<uint8_t> result(bytes, bytes + buffer.size);
        destroy(readable);
        return result;
    }
};

inline std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

}  // namespace orvelt::testing
