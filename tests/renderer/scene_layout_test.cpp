// How a scene is packed for the GPU, before any GPU object is made: the meshes the walk
// finds and completes, their places in the vertex and index buffers, the checks of the
// vertex inputs and the descriptor pool sizes; and the animation step, which needs no GPU.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "lumifray/shaders.hpp"
#include "orvelt/mesh.hpp"
#include "orvelt/renderer.hpp"
#include "orvelt/scene.hpp"
#include "testing/expected_errors.hpp"
#include "testing/printers.hpp"

namespace orvelt {

// Lets gtest print a BufferOffset through toString when an ElementsAre match below fails; it has
// to sit in namespace orvelt for gtest to find it by argument lookup.
void PrintTo(const BufferOffset& offset, std::ostream* out) { *out << toString(offset); }

namespace {

using ::testing::ElementsAre;
using testing::raised;
using Hint = MemoryPerformanceHint;

// The game's vertex inputs: positions read-mostly, colours and the per-instance model
// transforms rewritten during play.
const std::vector<ShaderAttribute>& GAME_INPUTS = lumifray::vertexInput();


// A root holding one entity per mesh, in the given order.
Scene sceneOf(const std::vector<MeshRef>& meshes, const std::string& name = "Level 1") {
    // The children go under one root in the order of `meshes`, so drawable i of the layout is
    // meshes[i].
    std::vector<EntityRef> children;
    for (size_t i = 0; i < meshes.size(); ++i) {
        // Not "e" + std::to_string(i), in which GCC 12 sees a false overlapping copy.
        std::string entityName = "e";
        entityName += std::to_string(i);
        children.push_back(newEntity(entityName, {{"mesh", meshes[i]}}));
    }
    return newScene(name, newEntity("root", {}, children));
}

BufferLayout layoutOf(const Scene& scene, const std::vector<ShaderAttribute>& inputs = GAME_INPUTS) {
    // collectMeshes runs first, filling or checking each mesh's attributes against the inputs, and
    // its result is what layoutBuffers places.
    return layoutBuffers(collectMeshes(scene, inputs), inputs);
}

TEST(SceneLayout, GameScenePacksMeshByMeshEachAttributeOnFourBytes) {
    MeshRef first = rect();
    MeshRef second = rect();
    MeshRef disc = circle(12);
    // The walk order, not the order of creation, decides the places.
    Scene scene = newScene(
        "Level 1", newEntity("root", {}, {newEntity("a", {{"mesh", first}}, {newEntity("b", {{"mesh", second}})}),
                                          newEntity("c", {{"mesh", disc}})}));
    // The walk order is root, a, b, c, so the drawables come out as first, second, disc.
    BufferLayout layout = layoutOf(scene);

    // The read buffer holds positions only, at 12 bytes a vertex: 48 + 48 for the rectangles and
    // 15 × 12 = 180 for the disc, 276 in all.
    EXPECT_EQ(layout.vertexBufferSize[size_t(Hint::PreferFastRead)], 276u);
    // The write buffer goes mesh by mesh, colour then transform: 64 + 64 for each rectangle ends
    // at 256, then the disc's 240 bytes of colour and 64 of transform reach 560.
    EXPECT_EQ(layout.vertexBufferSize[size_t(Hint::PreferFastWrite)], 560u);
    // Six 16-bit indices per rectangle and 39 for the disc: 12 + 12 + 78 = 102 bytes.
    EXPECT_EQ(layout.indexBufferSize, 102u);
    ASSERT_EQ(layout.drawables.size(), 3u);
    EXPECT_EQ(layout.drawables[0].mesh, first);
    EXPECT_EQ(layout.drawables[1].mesh, second);
    EXPECT_EQ(layout.drawables[2].mesh, disc);
    // The first drawable starts every list at 0; its transform follows its own 64 bytes of colour.
    EXPECT_EQ(toString(layout.drawables[0]),
              "Drawable(elementCount: 6, instanceCount: 1, bufferOffsets: @[(\"position\", "
              "PreferFastRead, 0), (\"color\", PreferFastWrite, 0), (\"transform\", PreferFastWrite, "
              "64)], indexType: VK_INDEX_TYPE_UINT16, indexBufferOffset: 0)");
    EXPECT_THAT(layout.drawables[1].bufferOffsets,
                ElementsAre(BufferOffset{"position", Hint::PreferFastRead, 48},
                            BufferOffset{"color", Hint::PreferFastWrite, 128},
                            BufferOffset{"transform", Hint::PreferFastWrite, 192}));
    EXPECT_THAT(layout.drawables[2].bufferOffsets,
                ElementsAre(BufferOffset{"position", Hint::PreferFastRead, 96},
                            BufferOffset{"color", Hint::PreferFastWrite, 256},
                            BufferOffset{"transform", Hint::PreferFastWrite, 496}));
    // Each rectangle's 12 index bytes push the next list on: 0, 12, 24.
    EXPECT_EQ(layout.drawables[1].indexBufferOffset, 12u);
    EXPECT_EQ(layout.drawables[2].indexBufferOffset, 24u);
    // The 12-segment disc fans 13 triangles, 39 indices, over 15 vertices, hence 180, 240 and 64
    // bytes for position, colour and transform.
    EXPECT_EQ(layout.drawables[2].elementCount, 39u);
    EXPECT_THAT(layout.drawables[2].bufferSizes, ElementsAre(180u, 240u, 64u));
}

TEST(SceneLayout, IndexListsStartOnTheirOwnWidth) {
    MeshRef small = newMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    // The last argument false keeps 32-bit indices even for three vertices.
    MeshRef big = newMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {}, {}, 1, false);
    // Three 16-bit indices take 6 bytes, so the 32-bit list is pushed from 6 to 8 and its 12 bytes
    // end the buffer at 20.
    BufferLayout layout = layoutOf(sceneOf({small, big}));
    EXPECT_EQ(layout.drawables[0].indexType, VK_INDEX_TYPE_UINT16);
    EXPECT_EQ(layout.drawables[1].indexType, VK_INDEX_TYPE_UINT32);
    EXPECT_EQ(layout.drawables[1].indexBufferOffset, 8u);
    EXPECT_EQ(layout.indexBufferSize, 20u);
}

TEST(SceneLayout, UnindexedMeshCountsVerticesAndNeedsNoIndexBuffer) {
    MeshRef mesh = newMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {1, 2, 0}});
    BufferLayout layout = layoutOf(sceneOf({mesh}));
    EXPECT_FALSE(layout.drawables[0].indexed);
    EXPECT_EQ(layout.drawables[0].elementCount, 6u);
    EXPECT_EQ(layout.indexBufferSize, 0u);
}

// Sizes that are no multiple of 4: the next attribute still starts on 4 bytes, and the
// buffer reaches the end of the last one.
TEST(SceneLayout, OddSizedAttributesStartOnFourBytes) {
    const std::vector<ShaderAttribute> inputs = {
        {.name = "a", .thetype = DataType::UInt8},
        {.name = "b", .thetype = DataType::Int32},
    };
    auto meshWith = [](std::vector<uint8_t> a, std::vector<int32_t> b) {
        auto mesh = std::make_shared<Mesh>();
        setMeshData(*mesh, "a", a);
        setMeshData(*mesh, "b", b);
        return mesh;
    };
    // First mesh: a's 1 byte at 0, b at 4, end 8. Second mesh: a's 5 bytes at 8 end at 13, b
    // rounds up to 16 and ends at 20. Neither input names a hint, and both land in the fast-read
    // buffer.
    BufferLayout layout = layoutOf(sceneOf({meshWith({1}, {2}), meshWith({3, 4, 5, 6, 7}, {8})}), inputs);
    EXPECT_THAT(layout.drawables[1].bufferOffsets,
                ElementsAre(BufferOffset{"a", Hint::PreferFastRead, 8},
                            BufferOffset{"b", Hint::PreferFastRead, 16}));
    EXPECT_EQ(layout.vertexBufferSize[size_t(Hint::PreferFastRead)], 20u);
}

TEST(SceneLayout, EmptySceneNeedsNoBuffers) {
    BufferLayout layout = layoutOf(sceneOf({}));
    EXPECT_TRUE(layout.drawables.empty());
    // Entries 0 and 1 of vertexBufferSize are the two hints this file uses.
    EXPECT_EQ(layout.vertexBufferSize[0] + layout.vertexBufferSize[1] + layout.indexBufferSize, 0u);
}

TEST(CollectMeshes, MissingInputIsZeroFilledPerVertexOrPerInstance) {
    // Two instances, three vertices and no colours; the input list adds a per-instance attribute
    // the mesh lacks.
    MeshRef mesh = newMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {}, {}, 2);
    const std::vector<ShaderAttribute> inputs = {
        GAME_INPUTS[0], GAME_INPUTS[1],
        {.name = "offset", .thetype = DataType::Vec2F32, .perInstance = true}};
    collectMeshes(sceneOf({mesh}), inputs);
    ASSERT_TRUE(hasDataFor(*mesh, "color"));
    // Per-vertex fill gives one zero Vec4f for each of the 3 vertices; the per-instance offset
    // gets one entry per instance, 2.
    EXPECT_EQ(*getMeshData<Vec4f>(*mesh, "color"), std::vector<Vec4f>(3, Vec4f{0, 0, 0, 0}));
    EXPECT_EQ(getMeshData<Vec2f>(*mesh, "offset")->size(), 2u);
    // Filling in a missing attribute does not enter the change log.
    EXPECT_FALSE(hasDataChanged(*mesh, "color"));
}

TEST(CollectMeshes, AttributeOfAnotherKindStopsTheSetUp) {
    auto mesh = std::make_shared<Mesh>();
    setMeshData(*mesh, "position", std::vector<Vec3f>{{0, 0, 0}});
    setMeshData(*mesh, "color", std::vector<Vec3f>{{1, 0, 0}});
    // The colour is stored as Vec3F32 while the game inputs want Vec4F32, so collectMeshes stops
    // with an assertion naming both types.
    EXPECT_EQ(raised([&] { collectMeshes(sceneOf({mesh}), GAME_INPUTS); }),
              "AssertionDefect: renderer(78, 14) `mesh.dataType(inputAttr.name) == inputAttr.thetype` mesh attribute "
              "color has type Vec3F32 but shader expects Vec4F32");
}

// These checks come before any GPU object is made, so a renderer without a device shows them.
TEST(SetupDrawableBuffers, RefusesBadTransformAttributesAndSecondRegistrations) {
    Renderer renderer;
    Scene scene = sceneOf({rect()});
    std::vector<ShaderAttribute> perVertex = GAME_INPUTS;
    perVertex[2].perInstance = false;
    std::vector<ShaderAttribute> notAMatrix = GAME_INPUTS;
    notAMatrix[2].thetype = DataType::Vec4F32;
    struct Case {
        std::vector<ShaderAttribute> inputs;
        std::string transformAttribute;
        std::string message;
    };
    // Each case breaks one rule for the transform attribute: per-vertex instead of per-instance, a
    // Vec4F32 instead of a Mat4, and a name absent from the inputs.
    for (const Case& c : {
             Case{perVertex, "transform",
                  "renderer(65, 16) `input.perInstance == true` " + toString(perVertex[2])},
             Case{notAMatrix, "transform", "renderer(66, 16) `getDataType[Mat4]() == input.thetype` "},
             Case{GAME_INPUTS, "model", "renderer(68, 12) `hasTransformAttribute` "},
         }) {
        EXPECT_EQ(raised(
                      [&] { setupDrawableBuffers(renderer, scene, c.inputs, {}, c.transformAttribute); }),
                  "AssertionDefect: " + c.message);
    }
    // Registering the scene by hand, with empty SceneData, is enough to trip the
    // second-registration check.
    renderer.scenedata.set(scene, SceneData{});
    // A different scene sharing only the name "Level 1" is still refused as already present.
    Scene sameName = sceneOf({circle()});
    EXPECT_EQ(raised(
                  [&] { setupDrawableBuffers(renderer, sameName, GAME_INPUTS, {}, "transform"); }),
              "AssertionDefect: renderer(56, 3) `not (scene in renderer.scenedata)` ");
}

TEST(DescriptorPoolSizes, UniformBuffersAlwaysAndSamplersCountingArrays) {
    using Sizes = std::vector<std::pair<VkDescriptorType, uint32_t>>;
    const std::vector<ShaderAttribute> samplers = {
        {.name = "tex", .thetype = DataType::Sampler2D, .arrayCount = 0},
        {.name = "atlas", .thetype = DataType::Sampler2D, .arrayCount = 3}};
    // The uniform-buffer count is the second argument, 2, even with no samplers. The 8 fits the
    // plain sampler counting as one and the array as three, four in all, times 2.
    EXPECT_EQ(descriptorPoolSizes(samplers, 2),
              (Sizes{{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2}, {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 8}}));
    EXPECT_EQ(descriptorPoolSizes({}, 2), (Sizes{{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2}}));
}

TEST(UpdateAnimations, AdvancesEveryAnimationOfTheTreeWithoutARegistration) {
    // Each animation moves an identity matrix to translate3d(2, 0, 0) over 1 second with 0
    // iterations, and is started at once.
    auto animationOf = [] {
        auto animation = newEntityAnimation(newAnimation<Mat4>(
            {keyframe(0.0f, Unit4, Ease::Linear, Ease::None),
             keyframe(1.0f, translate3d(2, 0, 0), Ease::Linear, Ease::None)},
            1.0f, AnimationDirection::Forward, 0));
        start(*animation);
        return animation;
    };
    auto near = animationOf();
    auto deep = animationOf();
    auto stopped = animationOf();
    stop(*stopped);
    EntityRef grandchild = newEntity("grandchild", {{"move", deep}});
    Scene scene = newScene("Unregistered",
                           newEntity("root", {{"move", near}, {"still", stopped}},
                                     {newEntity("child", {}, {grandchild})}));
    Renderer renderer;
    // The scene was never registered with the renderer, yet the walk reaches the grandchild two
    // levels down.
    updateAnimations(renderer, scene, 0.25f);
    // A quarter of the 1-second linear run: 0.25 × 2 = 0.5 along x.
    EXPECT_EQ(position(*grandchild), (Vec3f{0.5f, 0, 0}));
    EXPECT_EQ(near->player.currentTime, 0.25f);
    EXPECT_EQ(stopped->player.currentTime, 0.0f);
}

}  // namespace
}  // namespace orvelt
