// Drawables: the hidden-entity rule, the commands a draw records and the text form. The
// four draw commands are pointed at recorders, as no driver can tell which offsets were
// bound.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "orvelt/core/matrix.hpp"
#include "orvelt/mesh.hpp"
#include "orvelt/scene.hpp"
#include "orvelt/vulkan/drawable.hpp"
#include "testing/command_spy.hpp"
#include "testing/expected_errors.hpp"
#include "testing/made_up_handles.hpp"
#include "testing/printers.hpp"

namespace orvelt {
namespace {

using ::testing::ElementsAre;
using testing::raised;

// One recorded command: its name and its arguments widened to uint64_t, so all four commands
// compare the same way.
struct Recorded {
    std::string command;
    std::vector<uint64_t> args;
    bool operator==(const Recorded&) const = default;
};

// Lets gtest print a mismatched record as its name followed by its argument list.
void PrintTo(const Recorded& r, std::ostream* out) {
    *out << r.command << ::testing::PrintToString(r.args);
}

// Shared by the recorders, which are plain functions with the command signatures and so hold no
// state of their own. It lives across tests, hence the clear in SetUp.
std::vector<Recorded>& recorded() {
    static std::vector<Recorded> calls;
    return calls;
}

// Turns a made-up handle back into the number it was made from, for example 0x100 for the read
// buffer.
uint64_t handleValue(VkBuffer buffer) { return reinterpret_cast<uint64_t>(buffer); }

// Flattens to first and count, then a handle and an offset per binding; three inputs give {0, 3,
// h0, o0, h1, o1, h2, o2}.
void recordBindVertexBuffers(VkCommandBuffer, uint32_t first, uint32_t count, const VkBuffer* buffers,
                             const VkDeviceSize* offsets) {
    Recorded r{"bindVertexBuffers", {first, count}};
    for (uint32_t i = 0; i < count; ++i) {
        r.args.push_back(handleValue(buffers[i]));
        r.args.push_back(offsets[i]);
    }
    recorded().push_back(r);
}

void recordBindIndexBuffer(VkCommandBuffer, VkBuffer buffer, VkDeviceSize offset, VkIndexType type) {
    recorded().push_back({"bindIndexBuffer", {handleValue(buffer), offset, static_cast<uint64_t>(type)}});
}

void recordDrawIndexed(VkCommandBuffer, uint32_t indices, uint32_t instances, uint32_t firstIndex,
                       int32_t vertexOffset, uint32_t firstInstance) {
    recorded().push_back(
        {"drawIndexed", {indices, instances, firstIndex, static_cast<uint64_t>(vertexOffset), firstInstance}});
}

void recordDraw(VkCommandBuffer, uint32_t vertices, uint32_t instances, uint32_t firstVertex,
                uint32_t firstInstance) {
    recorded().push_back({"draw", {vertices, instances, firstVertex, firstInstance}});
}

// A Buffer that holds only a made-up handle; nothing is allocated.
Buffer bufferWith(uintptr_t handle) {
    Buffer buffer;
    buffer.vk = testing::fakeHandle<VkBuffer>(handle);
    return buffer;
}

class DrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorded().clear();
        // Read-hinted inputs bind 0x100, write-hinted ones 0x200 and indices 0x300, so each
        // recorded handle shows which buffer was chosen.
        vertexBuffers.set(MemoryPerformanceHint::PreferFastRead, bufferWith(0x100));
        vertexBuffers.set(MemoryPerformanceHint::PreferFastWrite, bufferWith(0x200));
        indexBuffer = bufferWith(0x300);
    }

    // A rectangle on an entity of its own under `parent` (or a root of its own).
    Drawable rectangleDrawable(const EntityRef& parent = nullptr) {
        MeshRef mesh = rect();
        // Kept in the fixture, so tests can change the transform or components of the entity that
        // holds the mesh.
        entity = newEntity("shape", {{"mesh", mesh}});
        if (parent) add(parent, entity);
        Drawable drawable;
        drawable.mesh = mesh;
        // Six indices for the rectangle, one instance, one input read from offset 0, and indices
        // starting 12 bytes into the index buffer.
        drawable.elementCount = 6;
        drawable.instanceCount = 1;
        drawable.bufferOffsets = {{"position", MemoryPerformanceHint::PreferFastRead, 0}};
        drawable.indexed = true;
        drawable.indexType = VK_INDEX_TYPE_UINT16;
        drawable.indexBufferOffset = 12;
        return drawable;
    }

    // Each spy points one draw command at its recorder.
    testing::CommandSpy<PFN_vkCmdBindVertexBuffers> bindVertexBuffers{vkCmdBindVertexBuffers,
                                                                      recordBindVertexBuffers};
    testing::CommandSpy<PFN_vkCmdBindIndexBuffer> bindIndexBuffer{vkCmdBindIndexBuffer, recordBindIndexBuffer};
    testing::CommandSpy<PFN_vkCmdDrawIndexed> drawIndexed{vkCmdDrawIndexed, recordDrawIndexed};
    testing::CommandSpy<PFN_vkCmdDraw> drawCommand{vkCmdDraw, recordDraw};
    VertexBuffers vertexBuffers;
    Buffer indexBuffer;
    EntityRef entity;
};

TEST_F(DrawTest, IndexedMeshBindsItsIndicesAtItsOffset) {
    Drawable drawable = rectangleDrawable();
    draw(VK_NULL_HANDLE, drawable, vertexBuffers, indexBuffer);
    // The index buffer binds at the drawable's offset 12; drawIndexed starts at index 0 with
    // vertex offset 0.
    EXPECT_THAT(recorded(),
                ElementsAre(Recorded{"bindVertexBuffers", {0, 1, 0x100, 0}},
                            Recorded{"bindIndexBuffer", {0x300, 12, VK_INDEX_TYPE_UINT16}},
                            Recorded{"drawIndexed", {6, 1, 0, 0, 0}}));
}

TEST_F(DrawTest, UnindexedMeshDrawsItsVerticesPerInstance) {
    Drawable drawable = rectangleDrawable();
    drawable.indexed = false;
    drawable.elementCount = 9;
    drawable.instanceCount = 2;
    draw(VK_NULL_HANDLE, drawable, vertexBuffers, indexBuffer);
    // Without indices no index buffer is bound, and draw receives the 9 vertices and 2 instances.
    EXPECT_THAT(recorded(), ElementsAre(Recorded{"bindVertexBuffers", {0, 1, 0x100, 0}},
                                        Recorded{"draw", {9, 2, 0, 0}}));
}

TEST_F(DrawTest, EachInputGetsItsBindingAndOffsetInOrder) {
    Drawable drawable = rectangleDrawable();
    drawable.bufferOffsets = {{"position", MemoryPerformanceHint::PreferFastRead, 96},
                              {"color", MemoryPerformanceHint::PreferFastWrite, 256},
                              {"transform", MemoryPerformanceHint::PreferFastWrite, 496}};
    draw(VK_NULL_HANDLE, drawable, vertexBuffers, indexBuffer);
    ASSERT_FALSE(recorded().empty());
    // Offsets follow the order of bufferOffsets, with bindings from 0 upward; both write-hinted
    // inputs share 0x200.
    EXPECT_EQ(recorded()[0],
              (Recorded{"bindVertexBuffers", {0, 3, 0x100, 96, 0x200, 256, 0x200, 496}}));
}

TEST_F(DrawTest, OnlyAnAllZeroOwnTransformHides) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Mat4 zero{};
    Mat4 negativeZero{};
    // Negative zero must hide like zero; a single nonzero element, a NaN or the identity keeps the
    // rectangle drawn.
    for (float& element : negativeZero.data) element = -0.0f;
    Mat4 oneElement{};
    oneElement.data[15] = 1.0f;
    Mat4 notANumber{};
    notANumber.data[5] = nan;
    struct Case {
        const char* name;
        Mat4 transform;
        bool drawn;
    };
    for (const Case& c : {Case{"zero", zero, false}, Case{"negative zero", negativeZero, false},
                          Case{"one element", oneElement, true}, Case{"NaN", notANumber, true},
                          Case{"identity", Unit4, true}}) {
        SCOPED_TRACE(c.name);
        recorded().clear();
        Drawable drawable = rectangleDrawable();
        setTransform(*entity, c.transform);
        draw(VK_NULL_HANDLE, drawable, vertexBuffers, indexBuffer);
        // Three commands when drawn (vertex bind, index bind, drawIndexed), none when hidden.
        EXPECT_EQ(recorded().size(), c.drawn ? 3u : 0u);
    }
}

TEST_F(DrawTest, PlayingAnimationCanHideAndParentDoesNot) {
    EntityRef parent = newEntity("parent");
    // Only the parent's own transform is zero; the child's own transform is untouched, so the
    // child is still drawn.
    setTransform(*parent, Mat4{});
    Drawable child = rectangleDrawable(parent);
    draw(VK_NULL_HANDLE, child, vertexBuffers, indexBuffer);
    EXPECT_EQ(recorded().size(), 3u) << "a hidden parent hides no child";

    recorded().clear();
    // Two all-zero keyframes one second apart, so any point between them, here 0.1 s, gives an
    // all-zero transform.
    auto animation = newEntityAnimation(newAnimation<Mat4>(
        {keyframe(0.0f, Mat4{}, Ease::Linear, Ease::None), keyframe(1.0f, Mat4{}, Ease::Linear, Ease::None)},
        1.0f, AnimationDirection::Forward, 0));
    // Attached to the child's entity, so once started it decides the transform that the hiding
    // rule sees.
    setComponent(entity, "shrink", animation);
    start(*animation);
    update(*animation, 0.1f);
    draw(VK_NULL_HANDLE, child, vertexBuffers, indexBuffer);
    EXPECT_TRUE(recorded().empty()) << "the animated transform is all zero";
}

TEST_F(DrawTest, HintWithoutBufferIsAKeyError) {
    Drawable drawable = rectangleDrawable();
    // A second input asks for the write-hinted buffer, which onlyRead lacks.
    drawable.bufferOffsets.push_back({"color", MemoryPerformanceHint::PreferFastWrite, 0});
    VertexBuffers onlyRead;
    onlyRead.set(MemoryPerformanceHint::PreferFastRead, bufferWith(0x100));
    EXPECT_EQ(raised([&] { draw(VK_NULL_HANDLE, drawable, onlyRead, indexBuffer); }),
              "KeyError: key not found: PreferFastWrite");
    // The error is raised before any binding is recorded.
    EXPECT_TRUE(recorded().empty());
}

TEST(DrawableText, ListsCountsOffsetsAndIndexPlaceOnlyWhenIndexed) {
    Drawable drawable;
    drawable.elementCount = 6;
    drawable.instanceCount = 1;
    drawable.bufferOffsets = {{"position", MemoryPerformanceHint::PreferFastRead, 0},
                              {"color", MemoryPerformanceHint::PreferFastWrite, 64}};
    drawable.indexed = true;
    drawable.indexType = VK_INDEX_TYPE_UINT16;
    drawable.indexBufferOffset = 12;
    EXPECT_EQ(toString(drawable),
              "Drawable(elementCount: 6, instanceCount: 1, bufferOffsets: "
              "@[(\"position\", PreferFastRead, 0), (\"color\", PreferFastWrite, 64)], "
              "indexType: VK_INDEX_TYPE_UINT16, indexBufferOffset: 12)");
    // When not indexed, the text stops after bufferOffsets and leaves out indexType and
    // indexBufferOffset, although both are still set.
    drawable.indexed = false;
    drawable.elementCount = 9;
    drawable.bufferOffsets.pop_back();
    EXPECT_EQ(toString(drawable),
              "Drawable(elementCount: 9, instanceCount: 1, bufferOffsets: "
              "@[(\"position\", PreferFastRead, 0)])");
}

}  // namespace
}  // namespace orvelt
