// Memory type choice on constructed memory types: no device needed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvelt/support/errors.hpp"
#include "orvelt/vulkan/buffer.hpp"
#include "orvelt/vulkan/memory.hpp"
#include "testing/expected_errors.hpp"

namespace orvelt {
namespace {

using testing::raised;

constexpr VkMemoryPropertyFlagBits LOCAL = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlagBits VISIBLE = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlagBits COHERENT = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

MemoryType type(uint32_t index, uint64_t heapSize, std::vector<VkMemoryPropertyFlagBits> flags) {
    return {.heap = {.size = heapSize, .flags = {}, .index = 0}, .flags = flags, .index = index};
}

struct ChoiceCase {
    const char* name;
    std::vector<MemoryType> types;
    bool requireMappable, preferVRAM, preferAutoFlush;
    uint32_t expected;
};

TEST(SelectBestMemoryType, ScoresHeapSizeAndBonusesWithASinglePrecisionBest) {
    const uint64_t MiB256 = 1ull << 28, GiB16 = 1ull << 34;
    const std::vector<MemoryType> vramAndHost = {type(0, MiB256, {LOCAL}),
                                                 type(1, GiB16, {VISIBLE, COHERENT})};
    const std::vector<ChoiceCase> cases = {
        // About 768 against about 17 thousand: the heap size outweighs the VRAM bonus.
        {"size beats VRAM bonus", vramAndHost, false, true, false, 1},
        {"mappable required", vramAndHost, true, false, false, 1},
        // 2^33 bytes score 8589.934592, whose nearest float lies below: the later type wins.
        {"tie at 2^33, float below", {type(0, 1ull << 33, {LOCAL}), type(1, 1ull << 33, {LOCAL})},
         false, false, false, 1},
        // 768.435456 rounds up in single precision: the earlier type stays.
        {"tie at 2^28 + 500, float above",
         {type(0, MiB256, {LOCAL}), type(1, MiB256, {LOCAL})}, false, true, false, 0},
        {"single type, whatever its score", {type(7, 0, {})}, true, true, true, 7},
        // A score of 0 never beats the initial best of 0, so the first entry stays.
        {"all scores zero", {type(2, 0, {}), type(5, 0, {})}, false, false, false, 2},
        // requireMappable is a preference: with no host-visible type one is still returned.
        {"no mappable type", {type(0, MiB256, {LOCAL}), type(1, GiB16, {LOCAL})}, true, false,
         false, 1},
        {"coherence bonus decides", {type(0, 1000000, {VISIBLE}), type(1, 1000000, {VISIBLE, COHERENT})},
         true, false, true, 1},
        // Heaps of nearly one size: the bonuses, 1000 > 500 > 100, outweigh the few hundred
        // MB between them, and only the bonuses asked for count.
        {"mappable beats VRAM on a larger heap",
         {type(0, 8'000'000'000, {LOCAL}), type(1, 7'500'000'000, {VISIBLE, COHERENT})},
         true, true, true, 1},
        {"VRAM without mapping on that larger heap",
         {type(0, 8'000'000'000, {LOCAL}), type(1, 7'500'000'000, {VISIBLE, COHERENT})},
         false, true, true, 0},
        {"mappable beats VRAM on equal heaps",
         {type(0, 4'000'000'000, {LOCAL}), type(1, 4'000'000'000, {VISIBLE})},
         true, true, false, 1},
        {"VRAM beats a larger heap",
         {type(0, 2'400'000'000, {VISIBLE}), type(1, 2'000'000'000, {LOCAL})},
         false, true, false, 1},
        {"coherence beats a larger heap",
         {type(0, 1'050'000'000, {VISIBLE}), type(1, 1'000'000'000, {VISIBLE, COHERENT})},
         true, false, true, 1},
    };
    for (const ChoiceCase& c : cases) {
        EXPECT_EQ(selectBestMemoryType(c.types, c.requireMappable, c.preferVRAM, c.preferAutoFlush).index,
                  c.expected)
            << c.name;
    }
}

TEST(SelectBestMemoryType, AnEmptyListFailsItsAssertion) {
    EXPECT_EQ(raised([] { selectBestMemoryType({}, false, false, false); }),
              "AssertionDefect: memory(37, 10) `types.len > 0` ");
}

TEST(StagingMemory, IsChosenAmongHostVisibleTypesOnly) {
    // A device-local heap this large outscores the host-visible type even with its 1100
    // bonus points; the plain choice would give the staging buffer unmappable memory.
    const std::vector<MemoryType> types = {type(0, 1ull << 42, {LOCAL}),
                                           type(1, 1ull << 28, {VISIBLE}),
                                           type(2, 1ull << 28, {VISIBLE, COHERENT})};
    EXPECT_EQ(selectBestMemoryType(types, true, false, true).index, 0u);
    EXPECT_EQ(selectStagingMemoryType(types).index, 2u);

    EXPECT_EQ(raised([] { selectStagingMemoryType({type(0, 1ull << 30, {LOCAL})}); }),
              "Exception: No host-visible memory for a staging buffer");
}

TEST(AllowedMemoryTypes, FollowTheRequirementBitsInIndexOrder) {
    MemoryProperties properties;
    for (uint32_t i = 0; i < 5; ++i) properties.types.push_back(type(i, 0, {}));
    std::vector<uint32_t> indices;
    for (const MemoryType& t : allowedMemoryTypes(properties, 0b10110 | 0x80000000u))
        indices.push_back(t.index);
    // Bit 31 names a type the device does not have and is ignored.
    EXPECT_EQ(indices, (std::vector<uint32_t>{1, 2, 4}));
}

TEST(MemoryTypeText, ListsTypeAndHeapFlagsByName) {
    MemoryType t = type(0, 268435456, {LOCAL});
    t.heap.flags = {VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    EXPECT_EQ(toString(t),
              "Memorytype @[VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT] (heap size: 268435456, heap "
              "flags: @[VK_MEMORY_HEAP_DEVICE_LOCAL_BIT])");
    EXPECT_EQ(toString(type(3, 0, {VISIBLE, COHERENT})),
              "Memorytype @[VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, "
              "VK_MEMORY_PROPERTY_HOST_COHERENT_BIT] (heap size: 0, heap flags: @[])");
}

}  // namespace
}  // namespace orvelt
