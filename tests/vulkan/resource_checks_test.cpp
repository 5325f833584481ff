// The checks of the GPU resource operations that come before any Vulkan call, on records
// with made-up handles: preconditions, queue choice, field and index errors.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "orvelt/support/errors.hpp"
#include "orvelt/vulkan/buffer.hpp"
#include "orvelt/vulkan/commandbuffer.hpp"
#include "testing/expected_errors.hpp"
#include "testing/made_up_handles.hpp"

namespace orvelt {
namespace {

using testing::deviceWith;
using testing::fakeHandle;
using testing::family;
using testing::raised;

// Builds a Buffer record without touching Vulkan and with no memory allocated. The fake handle is
// 0x200 plus the size, so a 64-byte buffer gets 0x240 and buffers of different sizes get different
// handles.
Buffer bufferOn(const Device& device, uint64_t size, std::vector<VkBufferUsageFlagBits> usage) {
    Buffer buffer;
    buffer.device = device;
    buffer.vk = fakeHandle<VkBuffer>(0x200 + size);
    buffer.size = size;
    buffer.usage = std::move(usage);
    return buffer;
}

TEST(OneTimeCommandsQueue, TakesTheFirstTransferQueueOrAnyQueueInTableOrder) {
    // Which of two families comes first in the table follows their hash; give the
    // transfer flag to the second one only.
    Device probe = deviceWith({family(0, {VK_QUEUE_GRAPHICS_BIT}), family(1, {VK_QUEUE_GRAPHICS_BIT})});
    std::vector<uint32_t> order;
    // The probe exists only to learn the table's iteration order, and order holds family indices
    // in that order.
    for (const auto& entry : probe.queues) order.push_back(entry.key.index);
    ASSERT_EQ(order.size(), 2u);
    std::vector<QueueFamily> families(2);
    families[order[0]] = family(order[0], {VK_QUEUE_GRAPHICS_BIT});
    // Only the family that iterates second gets the transfer flag, so "first transfer queue" and
    // "first queue of any kind" give different answers.
    families[order[1]] = family(order[1], {VK_QUEUE_GRAPHICS_BIT, VK_QUEUE_TRANSFER_BIT});
    Device device = deviceWith(families);

    EXPECT_EQ(oneTimeCommandsQueue(device, true)->family.index, order[1]);
    EXPECT_EQ(oneTimeCommandsQueue(device, false)->family.index, order[0]);
    // A device with no transfer family gives no queue when transfer is required. A device with no
    // families gives none even when transfer is not required.
    EXPECT_FALSE(oneTimeCommandsQueue(deviceWith({family(0, {VK_QUEUE_GRAPHICS_BIT})}), true));
    EXPECT_FALSE(oneTimeCommandsQueue(deviceWith({}), false));
}

TEST(OneTimeCommands, NeedAValidDeviceAndAQueue) {
    bool recorded = false;
    // recorded stays false only if every failing call below stops before running the recording.
    const auto record = [&](VkCommandBuffer) { recorded = true; };
    EXPECT_EQ(raised([&] { runOneTimeCommands(Device{}, true, record, "src.device.vk.valid"); }),
              "AssertionDefect: commandbuffer(34, 10) `src.device.vk.valid` ");
    EXPECT_EQ(raised([&] {
                  runOneTimeCommands(deviceWith({family(0, {VK_QUEUE_GRAPHICS_BIT})}), true, record);
              }),
              "Exception: No queue that supports buffer transfer");
    EXPECT_EQ(raised([&] { runOneTimeCommands(deviceWith({}), false, record); }),
              "Exception: No queue that supports buffer transfer");
    EXPECT_FALSE(recorded);
}

TEST(BufferChecks, CopyRefusesMismatchedOrTooSmallBuffers) {
    const Device device = deviceWith({family(0, {VK_QUEUE_GRAPHICS_BIT})});
    // Same queues as device but a different handle, so the only thing that differs is the device.
    Device other = device;
    other.vk = fakeHandle<VkDevice>(0x20);
    const Buffer src = bufferOn(device, 64, {VK_BUFFER_USAGE_TRANSFER_SRC_BIT});
    const Buffer dst = bufferOn(device, 64, {VK_BUFFER_USAGE_TRANSFER_DST_BIT});
    struct Case {
        Buffer src, dst;
        uint64_t offset;
        std::string message;
    };
    // Each case breaks one check in the order they are tried: source device, destination device,
    // same device, size, source usage, destination usage. With an offset of 1, 64 is more than the
    // 63 bytes left, and a 65-byte source is more than 64.
    const std::vector<Case> cases = {
        {bufferOn(Device{}, 64, {}), dst, 0, "buffer(94, 10) `src.device.vk.valid` "},
        {src, bufferOn(Device{}, 64, {}), 0, "buffer(95, 10) `dst.device.vk.valid` "},
        {src, bufferOn(other, 64, {VK_BUFFER_USAGE_TRANSFER_DST_BIT}), 0,
         "buffer(96, 10) `src.device == dst.device` "},
        {src, dst, 1, "buffer(97, 10) `src.size <= dst.size - dstOffset` "},
        {bufferOn(device, 65, {VK_BUFFER_USAGE_TRANSFER_SRC_BIT}), dst, 0,
         "buffer(97, 10) `src.size <= dst.size - dstOffset` "},
        // An offset past the end must not wrap the space left around to a huge value.
        {src, dst, 65, "buffer(97, 10) `src.size <= dst.size - dstOffset` "},
        {bufferOn(device, 64, {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT}), dst, 0,
         "buffer(98, 10) `VK_BUFFER_USAGE_TRANSFER_SRC_BIT in src.usage` "},
        {src, bufferOn(device, 64, {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT}), 0,
         "buffer(99, 10) `VK_BUFFER_USAGE_TRANSFER_DST_BIT in dst.usage` "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(raised([&] { copy(c.src, c.dst, c.offset); }), "AssertionDefect: " + c.message);
    }
    // All checks pass; the copy then finds no transfer queue on this device.
    EXPECT_EQ(raised([&] { copy(src, dst, 0); }), "Exception: No queue that supports buffer transfer");
}

TEST(BufferChecks, SetDataStaysInsideTheBufferAndNeedsMemory) {
    Buffer buffer = bufferOn(deviceWith({}), 16, {});
    const char bytes[17] = {};
    const std::string pastEnd = "AssertionDefect: buffer(116, 10) `bufferOffset + size <= dst.size` ";
    // 17 bytes at offset 0, or 1 byte at offset 16, both end one byte past the 16-byte buffer.
    EXPECT_EQ(raised([&] { setData(buffer, bytes, 17, 0); }), pastEnd);
    EXPECT_EQ(raised([&] { setData(buffer, bytes, 1, 16); }), pastEnd);
    // Plain 64-bit addition of UINT64_MAX and 2 would wrap to 1 and pass. This case must fail
    // anyway.
    EXPECT_EQ(raised([&] { setData(buffer, bytes, 2, UINT64_MAX); }), pastEnd);
    // Exactly up to the end passes the bound and reaches the missing memory.
    EXPECT_EQ(raised([&] { setData(buffer, bytes, 4, 12); }),
              "FieldDefect: field 'memory' is not accessible for type 'Buffer' using "
              "'memoryAllocated = 0'");
    // An invalid device is reported before the handle is checked. The next case gives a valid
    // device and a null handle.
    Buffer orphan = bufferOn(Device{}, 1, {});
    EXPECT_EQ(raised([&] { destroy(orphan); }),
              "AssertionDefect: buffer(106, 10) `buffer.device.vk.valid` ");
    Buffer destroyed = bufferOn(deviceWith({}), 1, {});
    destroyed.vk = VK_NULL_HANDLE;
    EXPECT_EQ(raised([&] { destroy(destroyed); }), "AssertionDefect: buffer(107, 10) `buffer.vk.valid` ");
    EXPECT_EQ(raised([&] { createBuffer(Device{}, 1, {}, true, false, false); }),
              "AssertionDefect: buffer(68, 10) `device.vk.valid` ");
    EXPECT_EQ(raised([&] { createBuffer(deviceWith({}), 0, {}, true, false, false); }),
              "AssertionDefect: buffer(69, 10) `size > 0` ");
}

TEST(BufferText, ShowsHandleSizeAndUsage) {
    Buffer buffer = bufferOn(Device{}, 16, {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_BUFFER_USAGE_TRANSFER_DST_BIT});
    // The largest handle prints as the unsigned decimal 18446744073709551615, not as a negative
    // number, and usages print in the order they were given.
    buffer.vk = fakeHandle<VkBuffer>(0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(toString(buffer),
              "Buffer(vk: VkBuffer(18446744073709551615), size: 16, usage: "
              "@[VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_BUFFER_USAGE_TRANSFER_DST_BIT])");
}

}  // namespace
}  // namespace orvelt
