// GPU resources on the real device: memory, command pools, buffers and shader modules,
// with the validation layer watching every call.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "orvelt/support/errors.hpp"
#include "orvelt/support/logging.hpp"
#include "orvelt/vulkan/buffer.hpp"
#include "orvelt/vulkan/commandbuffer.hpp"
#include "orvelt/vulkan/memory.hpp"
#include "orvelt/vulkan/shader.hpp"
#include "testing/command_spy.hpp"
#include "testing/expected_errors.hpp"
#include "vulkan/gpu_resources_fixture.hpp"
#include "vulkan_test_shaders.hpp"

namespace orvelt {
namespace {

using testing::raised;

using testing::CommandSpy;
using testing::GpuResources;
using testing::countSubmit;
using testing::flushes;
using testing::pattern;
using testing::recordFlush;
using testing::submits;


PFN_vkCreateCommandPool realCreatePool;
PFN_vkDestroyCommandPool realDestroyPool;
// Rises on each pool creation and falls on each destruction, so zero after a run means every pool
// made in it was also destroyed; it is a global and is reset by the test that uses it.
int poolsAlive = 0;
VKAPI_ATTR VkResult VKAPI_CALL countCreatePool(VkDevice device, const VkCommandPoolCreateInfo* info,
                                               const VkAllocationCallbacks* allocator,
                                               VkCommandPool* pool) {
    ++poolsAlive;
    return realCreatePool(device, info, allocator, pool);
}
VKAPI_ATTR void VKAPI_CALL countDestroyPool(VkDevice device, VkCommandPool pool,
                                            const VkAllocationCallbacks* allocator) {
    --poolsAlive;
    realDestroyPool(device, pool, allocator);
}

// Reads the real device's memory properties, then reuses the driver's first memory type with other
// property flags, so the expectations show that mapping and flushing follow the flags on the
// record rather than the driver.
TEST_F(GpuResources, MemoryIsMappedWhenHostVisibleAndFreedOnce) {
    MemoryProperties properties = getMemoryProperties(device().physicalDevice.vk);
    ASSERT_FALSE(properties.heaps.empty());
    ASSERT_FALSE(properties.types.empty());
    // Each type's index must equal its position in the list, and each must sit on a heap of
    // nonzero size.
    for (size_t i = 0; i < properties.types.size(); ++i) {
        EXPECT_EQ(properties.types[i].index, i);
        EXPECT_GT(properties.types[i].heap.size, 0u);
    }
    // The variants below keep this type's driver index and change only its flags.
    const MemoryType real = properties.types[0];

    // The same driver type seen with different property flags: the record follows the flags.
    MemoryType nonCoherent = real;
    nonCoherent.flags = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT};
    MemoryType localOnly = real;
    localOnly.flags = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT};
    struct Case {
        MemoryType type;
        bool canMap, needsFlushing;
    };
    // Neither variant has HOST_COHERENT, so both are expected to need flushing; only the
    // host-visible one can be mapped, and only a mapped allocation gets a non-null data pointer.
    for (const Case& c : {Case{nonCoherent, true, true}, Case{localOnly, false, true}}) {
        DeviceMemory memory = allocate(device(), 256, c.type);
        EXPECT_TRUE(valid(memory.vk));
        EXPECT_EQ(memory.size, 256u);
        EXPECT_EQ(memory.canMap, c.canMap);
        EXPECT_EQ(memory.data != nullptr, c.canMap);
        EXPECT_EQ(memory.needsFlushing, c.needsFlushing);
        // Only a mapping can be flushed.
        if (memory.canMap) flush(memory, 0, VK_WHOLE_SIZE);
        // After freeing, the handle is invalid, so a second free or a flush is expected to stop at
        // the handle check instead of reaching Vulkan.
        free(memory);
        EXPECT_FALSE(valid(memory.vk));
        EXPECT_EQ(raised([&] { free(memory); }),
                  "AssertionDefect: memory(136, 10) `memory.vk.valid` ");
        EXPECT_EQ(raised([&] { flush(memory, 0, VK_WHOLE_SIZE); }),
                  "AssertionDefect: memory(103, 10) `memory.vk.valid` ");
    }

    // With both host-visible and host-coherent flags no flushing is needed, so an explicit flush
    // is expected to be refused.
    MemoryType coherent = real;
    coherent.flags = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, VK_MEMORY_PROPERTY_HOST_COHERENT_BIT};
    DeviceMemory memory = allocate(device(), 64, coherent);
    EXPECT_EQ(raised([&] { flush(memory, 0, VK_WHOLE_SIZE); }),
              "AssertionDefect: memory(104, 10) `memory.needsFlushing` ");
    free(memory);
    // A size of zero is refused, and a default Device, whose handle is not valid, is refused
    // before anything is allocated.
    EXPECT_EQ(raised([&] { allocate(device(), 0, coherent); }),
              "AssertionDefect: memory(70, 10) `size > 0` ");
    EXPECT_EQ(raised([&] { allocate(Device{}, 1, coherent); }),
              "AssertionDefect: memory(69, 10) `device.vk.valid` ");
}

// Reports VK_ERROR_OUT_OF_DEVICE_MEMORY for every call and leaves the output handle untouched.
VKAPI_ATTR VkResult VKAPI_CALL failAllocate(VkDevice, const VkMemoryAllocateInfo*,
                                            const VkAllocationCallbacks*, VkDeviceMemory*) {
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

// The message carries the raw VkResult, and -2 is the numeric value of
// VK_ERROR_OUT_OF_DEVICE_MEMORY; the spy puts vkAllocateMemory back when it goes out of scope at
// the end of the test.
TEST_F(GpuResources, AFailedAllocationIsReportedAndLeavesNoBuffer) {
    CommandSpy spy(vkAllocateMemory, &failAllocate);
    EXPECT_EQ(raised([&] {
                  createBuffer(device(), 64, {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT}, true, false, true);
              }),
              "ResourceExhaustedError: vkAllocateMemory failed with VkResult -2");
}

TEST_F(GpuResources, CommandPoolsHoldTheirBuffersAndOneTimePoolsDoNotSurvive) {
    const Queue queue = device().queues.begin()->value;
    CommandBufferPool pool = createCommandBufferPool(device(), queue.family, 2);
    ASSERT_EQ(pool.buffers.size(), 2u);
    EXPECT_TRUE(valid(pool.buffers[0]) && valid(pool.buffers[1]));
    EXPECT_EQ(pool.family, queue.family);
    destroy(pool);
    EXPECT_FALSE(valid(pool.vk));
    EXPECT_EQ(raised([&] { destroy(pool); }),
              "AssertionDefect: commandbuffer(68, 10) `commandpool.vk.valid` ");

    // Captured before the spies replace the pointers, so the counters forward to the driver and
    // not to themselves.
    realCreatePool = vkCreateCommandPool;
    realDestroyPool = vkDestroyCommandPool;
    poolsAlive = 0;
    // The spies are destroyed in reverse order at the end of the test, each restoring its own
    // command pointer.
    CommandSpy create(vkCreateCommandPool, &countCreatePool);
    CommandSpy destroyed(vkDestroyCommandPool, &countDestroyPool);
    CommandSpy submit(vkQueueSubmit, &countSubmit);
    int recorded = 0;
    // The callback must run exactly once with a valid buffer; a poolsAlive of zero afterwards
    // means any pool made for the run was destroyed before the call returned.
    runOneTimeCommands(device(), true, [&](VkCommandBuffer commandBuffer) {
        EXPECT_TRUE(valid(commandBuffer));
        ++recorded;
    });
    EXPECT_EQ(recorded, 1);
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(poolsAlive, 0);
}

// A coherent mapped buffer is written by plain copy; forcing the flush flag shows whole-mapping
// flushes; a buffer treated as unmappable is written through a staged copy with one submission,
// and partial writes keep their offsets.
TEST_F(GpuResources, BuffersAreWrittenMappedOrStagedAndReadBackExactly) {
    CommandSpy submit(vkQueueSubmit, &countSubmit);
    CommandSpy flush(vkFlushMappedMemoryRanges, &recordFlush);
    // Forty-eight bytes from the shared pattern helper; the same bytes serve both the mapped
    // buffer and the staged buffer.
    const std::vector<uint8_t> bytes = pattern(48, 3);

    Buffer mapped = createBuffer(device(), 48,
                                 {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_BUFFER_USAGE_TRANSFER_SRC_BIT},
                                 true, false, true);
    EXPECT_EQ(mapped.usage, (std::vector<VkBufferUsageFlagBits>{VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                                                                VK_BUFFER_USAGE_TRANSFER_SRC_BIT}));
    ASSERT_TRUE(mapped.memory().canMap);
    // The rest of the mapped half assumes the driver handed out coherent memory, so a non-coherent
    // driver stops the test here.
    ASSERT_FALSE(mapped.memory().needsFlushing) << "the driver's memory is coherent";
    setData(mapped, bytes.data(), 48, 0);
    // A write into coherent mapped memory is a plain copy: no submission, no flush.
    EXPECT_EQ(submits, 0);
    EXPECT_TRUE(flushes.empty());
    EXPECT_EQ(std::memcmp(mapped.memory().data, bytes.data(), 48), 0);
    EXPECT_EQ(readBack(mapped), bytes);

    // Taken as not coherent, every write flushes the whole mapping once.
    mapped.memory().needsFlushing = true;
    // An 8-byte write at offset 40 and a full write give two recorded ranges, each offset 0 and
    // VK_WHOLE_SIZE, whatever region was written.
    setData(mapped, bytes.data(), 8, 40);
    setData(mapped, bytes.data(), 48, 0);
    ASSERT_EQ(flushes.size(), 2u);
    for (const VkMappedMemoryRange& range : flushes) {
        EXPECT_EQ(range.memory, mapped.memory().vk);
        EXPECT_EQ(range.offset, 0u);
        EXPECT_EQ(range.size, VK_WHOLE_SIZE);
    }
    destroy(mapped);

    // The test expects the record's usage list to gain TRANSFER_DST after the two usages that were
    // asked for.
    Buffer target = createBuffer(device(), 48,
                                 {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_BUFFER_USAGE_TRANSFER_SRC_BIT},
                                 false, true, false);
    EXPECT_EQ(target.usage, (std::vector<VkBufferUsageFlagBits>{VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                                                                VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                                                VK_BUFFER_USAGE_TRANSFER_DST_BIT}));
    // Every memory type of the driver is host-visible; treating this one as unmappable
    // sends the writes down the staged path.
    target.memory().canMap = false;
    // Reset so that only the staged write's single submission is counted.
    submits = 0;
    setData(target, bytes.data(), 48, 0);
    EXPECT_EQ(submits, 1);
    const std::vector<uint8_t> tail = pattern(8, 200);
    // Overwrites the last 8 of the 48 bytes; the expected read-back is bytes 0 to 39 of the first
    // pattern followed by these 8, so a staged write must honour its offset and leave the rest
    // alone.
    setData(target, tail.data(), 8, 40);
    std::vector<uint8_t> expected = bytes;
    std::copy(tail.begin(), tail.end(), expected.begin() + 40);
    EXPECT_EQ(readBack(target), expected);

    // Destroying clears the handle and the allocation flag but keeps size and usage, and a second
    // destroy is refused at the handle check.
    destroy(target);
    EXPECT_FALSE(valid(target.vk));
    EXPECT_FALSE(target.memoryAllocated);
    EXPECT_EQ(target.size, 48u);
    EXPECT_EQ(target.usage.size(), 3u);
    EXPECT_EQ(raised([&] { destroy(target); }), "AssertionDefect: buffer(107, 10) `buffer.vk.valid` ");
}

// At the Warn filter a buffer allocation logs nothing; at Debug it logs exactly one line. The
// filter and handlers are restored before any ASSERT, because an early return would otherwise
// leave a handler writing into the destroyed local vector.
TEST_F(GpuResources, BufferAllocationLogsOnlyWhenDebugLinesPass) {
    std::vector<std::string> lines;
    clearLogHandlers();
    addLogHandler([&](Level, std::string_view line) { lines.emplace_back(line); });
    setLogFilter(Level::Warn);
    Buffer quiet = createBuffer(device(), 1024, {VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT}, true, false, true);
    EXPECT_TRUE(lines.empty());
    setLogFilter(Level::Debug);
    Buffer logged = createBuffer(device(), 1024, {VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT}, true, false, true);
    setLogFilter(Level::All);
    clearLogHandlers();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Allocating memory for buffer: 1024 bytes of type " +
                            toString(logged.memory().memoryType));
    // Pins the fixed start of the line, including the memory type's text prefix, independently of
    // the type's own details.
    EXPECT_EQ(lines[0].rfind("Allocating memory for buffer: 1024 bytes of type Memorytype @[", 0), 0u);
    destroy(quiet);
    destroy(logged);
}

// On a device copy without transfer queues, both a buffer copy and a staged write raise the same
// no-queue exception, while a mapped write still succeeds.
TEST_F(GpuResources, WithoutATransferQueueCopiesAndStagedWritesFail) {
    const Device noTransfer = withoutTransferQueues();
    Buffer src = createBuffer(noTransfer, 16, {VK_BUFFER_USAGE_TRANSFER_SRC_BIT}, true, false, true);
    Buffer dst = createBuffer(noTransfer, 16, {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT}, false, true, false);
    const std::string noQueue = "Exception: No queue that supports buffer transfer";
    EXPECT_EQ(raised([&] { copy(src, dst, 0); }), noQueue);
    // Treating the destination as unmappable forces setData onto the staged path, which is the one
    // that needs a queue.
    dst.memory().canMap = false;
    const std::vector<uint8_t> bytes = pattern(16, 1);
    EXPECT_EQ(raised([&] { setData(dst, bytes.data(), 16, 0); }), noQueue);
    // A mapped write needs no queue.
    setData(src, bytes.data(), 16, 0);
    destroy(src);
    destroy(dst);
}

// The attribute, uniform, sampler and output lists given with the SPIR-V are expected back on the
// module unchanged, and the pipeline stage info points at the module with the given entry point.
TEST_F(GpuResources, ShaderModulesComeFromEmbeddedSpirvAndKeepTheirInterface) {
    const std::vector<ShaderAttribute> inputs = {
        {.name = "position", .thetype = DataType::Vec3F32},
        {.name = "color", .thetype = DataType::Vec4F32},
        {.name = "transform", .thetype = DataType::Mat4F32, .perInstance = true}};
    const std::vector<ShaderAttribute> uniforms = {{.name = "perspective", .thetype = DataType::Mat4F32},
                                                   {.name = "view", .thetype = DataType::Mat4F32}};
    const std::vector<ShaderAttribute> interpolated = {{.name = "fragColor", .thetype = DataType::Vec4F32}};
    ShaderCode vertexCode{
        .binary = {std::begin(testshaders::instanced_vert), std::end(testshaders::instanced_vert)},
        .stage = VK_SHADER_STAGE_VERTEX_BIT,
        .entrypoint = "main",
        .inputs = inputs,
        .uniforms = uniforms,
        .samplers = {},
        .outputs = interpolated,
    };
    ShaderCode fragmentCode{
        .binary = {std::begin(testshaders::textured_frag), std::end(testshaders::textured_frag)},
        .stage = VK_SHADER_STAGE_FRAGMENT_BIT,
        .entrypoint = "main",
        .inputs = interpolated,
        .uniforms = {},
        .samplers = {{.name = "tex", .thetype = DataType::Sampler2D, .arrayCount = 3}},
        .outputs = {{.name = "outColor", .thetype = DataType::Vec4F32}},
    };
    // Builds both modules from copies of the two codes; each is destroyed and then refused a
    // second destroy.
    for (const ShaderCode& code : {vertexCode, fragmentCode}) {
        ShaderModule module = createShaderModule(device(), code);
        EXPECT_TRUE(valid(module.vk));
        EXPECT_EQ(module.stage, code.stage);
        EXPECT_EQ(module.inputs, code.inputs);
        EXPECT_EQ(module.uniforms, code.uniforms);
        EXPECT_EQ(module.samplers, code.samplers);
        EXPECT_EQ(module.outputs, code.outputs);
        VkPipelineShaderStageCreateInfo stage = getPipelineInfo(module);
        EXPECT_EQ(stage.module, module.vk);
        EXPECT_STREQ(stage.pName, "main");
        destroy(module);
        EXPECT_FALSE(valid(module.vk));
        EXPECT_EQ(raised([&] { destroy(module); }), "AssertionDefect: shader(96, 10) `shader.vk.valid` ");
    }
}

}  // namespace
}  // namespace orvelt
