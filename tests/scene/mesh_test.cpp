/*
 * Checks mesh building and its attribute store: the rectangle and circle builders, the choice of
 * index width, the assertions and errors of each accessor, the change log and dirty flag, and a
 * scene walk over mesh components. A mesh keeps named attribute lists in `data`, one entry per
 * vertex or, for instanced ones such as transform, one per instance, and the typed getters must
 * name the stored element kind. Index lists sit in one of three width-specific vectors picked by
 * indexType, and counts and byte sizes are read from that one. Updates append the attribute name
 * to changedAttributes, while transform changes data in place without logging.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "orvelt/core/color.hpp"
#include "orvelt/mesh.hpp"
#include "orvelt/scene.hpp"

#include "testing/expected_errors.hpp"
#include "testing/printers.hpp"

using namespace orvelt;
using orvelt::testing::raised;

namespace {

// Returns a copy, so later changes to the mesh do not show in it.
std::vector<Vec3f> positionsOf(const Mesh& mesh) { return *getMeshData<Vec3f>(mesh, "position"); }

// Turns brace lists of corner triples into the 16-bit triangle list, for comparing with
// smallIndices.
Triangles<uint16_t> smallTriangles(std::initializer_list<std::array<uint16_t, 3>> t) { return t; }

// n positions on a line and one triangle using the largest index.
MeshRef lineMesh(size_t n, bool autoResize) {
    // Every position is the origin, since only the count matters; the one triangle is {0, n − 2, n
    // − 1}, so its largest index is n − 1.
    std::vector<Vec3f> positions(n, Vec3f{0, 0, 0});
    const auto last = static_cast<int64_t>(n - 1);
    return newMesh(positions, {{0, last - 1, last}}, {}, {}, 1, autoResize);
}

}  // namespace

TEST(Mesh, UnitRectangle) {
    // A 1 × 1 rectangle centred on the origin; the hex colour FF0000FF becomes {1, 0, 0, 1} on
    // every vertex.
    auto mesh = rect(1, 1, "FF0000FF");
    EXPECT_EQ(positionsOf(*mesh),
              (std::vector<Vec3f>{{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}}));
    EXPECT_EQ(*getMeshData<Vec4f>(*mesh, "color"), std::vector<Vec4f>(4, Vec4f{1, 0, 0, 1}));
    EXPECT_EQ(*getMeshData<Vec2f>(*mesh, "uv"), (std::vector<Vec2f>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_EQ(*getMeshData<Mat4>(*mesh, "transform"), std::vector<Mat4>{Unit4f32});
    EXPECT_EQ(mesh->instanceTransforms, std::vector<Mat4>{Unit4f32});
    EXPECT_EQ(mesh->instanceCount, 1u);
    EXPECT_EQ(mesh->indexType, MeshIndexType::Small);
    EXPECT_EQ(mesh->smallIndices, smallTriangles({{0, 1, 2}, {2, 3, 0}}));
    EXPECT_TRUE(mesh->bigIndices.empty() && mesh->tinyIndices.empty());
    EXPECT_EQ(vertexCount(*mesh), 4u);
    EXPECT_EQ(indicesCount(*mesh), 6u);
    // Two triangles of 16-bit indices take 6 × 2 = 12 bytes, and getRawIndexData points straight
    // at smallIndices.
    EXPECT_EQ(indexDataSize(*mesh), 12u);
    auto [address, bytes] = getRawIndexData(*mesh);
    EXPECT_EQ(address, mesh->smallIndices.data());
    EXPECT_EQ(bytes, 12u);
    EXPECT_EQ(dataType(*mesh, "position"), DataType::Vec3F32);
    // Sizes are element size times count: 4 positions × 12 = 48, 4 uvs × 8 = 32.
    EXPECT_EQ(dataSize(*mesh, "position"), 48u);
    EXPECT_EQ(getRawData(*mesh, "uv").second, 32u);
    EXPECT_FALSE(areInstanceTransformsDirty(*mesh));
    // No entity owns the mesh yet, so its back reference is empty.
    EXPECT_TRUE(mesh->entity.expired());

    auto names = availableAttributes(*mesh);
    // Compared as a set, so only membership counts.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"position", "color", "uv", "transform"}));
    // The names in the slot order of `data`, which depends only on the inserts.
    EXPECT_EQ(toString(*mesh), "Mesh, vertexCount: 4, vertexData: @[\"color\", \"position\", "
                               "\"uv\", \"transform\"], indexType: Small");
}

TEST(Mesh, TwelveSegmentCircle) {
    // Width and height 1 give radius 0.5 on both axes.
    auto mesh = circle(12, "FFFFFFFF", 1, 1);
    auto positions = positionsOf(*mesh);
    // 12 segments give 15 positions: the centre, a point at the top, then 13 rim points from 0° to
    // 360° in 30° steps, the first and last both on the x axis.
    ASSERT_EQ(positions.size(), 15u);
    EXPECT_EQ(positions[0], (Vec3f{0, 0, 0}));
    EXPECT_EQ(positions[1], (Vec3f{0, 0.5f, 0}));
    for (int k = 0; k <= 12; ++k) {
        const double angle = k * 30.0 * 3.141592653589793 / 180.0;
        const Vec3f& p = positions[static_cast<size_t>(k) + 2];
        EXPECT_NEAR(p[0], 0.5 * std::cos(angle), 1e-7) << "rim point " << k;
        EXPECT_NEAR(p[1], 0.5 * std::sin(angle), 1e-7) << "rim point " << k;
        EXPECT_EQ(p[2], 0.0f);
    }
    // Rim point 3, at 90°, lands on the same spot as position 1.
    EXPECT_NEAR(positions[5][1], 0.5f, 1e-7f);
    EXPECT_EQ(getMeshData<Vec4f>(*mesh, "color")->size(), 15u);
    EXPECT_FALSE(hasDataFor(*mesh, "uv"));
    ASSERT_EQ(mesh->smallIndices.size(), 13u);
    // A fan around the centre: triangle i is {0, i + 1, i + 2}, 13 triangles, 39 indices, 78
    // bytes.
    for (uint16_t i = 0; i < 13; ++i) {
        EXPECT_EQ(mesh->smallIndices[i], (std::array<uint16_t, 3>{0, uint16_t(i + 1), uint16_t(i + 2)}));
    }
    EXPECT_EQ(indicesCount(*mesh), 39u);
    EXPECT_EQ(indexDataSize(*mesh), 78u);
    EXPECT_EQ(vertexCount(*mesh), 15u);
}

TEST(Mesh, CircleSizes) {
    struct Case {
        uint16_t segments;
        size_t vertices;
        MeshIndexType type;
    };
    // Vertices are segments + 3 and indices 3 × (segments + 1); 16-bit indices hold up to 65534
    // vertices, and 65535 switches to 32-bit.
    for (const Case& c : std::vector<Case>{{3, 6, MeshIndexType::Small},
                                           {65531, 65534, MeshIndexType::Small},
                                           {65532, 65535, MeshIndexType::Big},
                                           {65535, 65538, MeshIndexType::Big}}) {
        auto mesh = circle(c.segments, "FFFFFFFF", 2, 4);
        EXPECT_EQ(vertexCount(*mesh), c.vertices) << c.segments;
        EXPECT_EQ(mesh->indexType, c.type) << c.segments;
        EXPECT_EQ(indicesCount(*mesh), 3u * (c.segments + 1u)) << c.segments;
    }
    // With the widened indices the last triangle still reaches the last rim point.
    auto big = circle(65535, "FFFFFFFF", 2, 4);
    // 65535 segments give 65536 triangles; the last, i = 65535, is {0, 65536, 65537}, beyond 16
    // bits.
    EXPECT_EQ(big->bigIndices.back(), (std::array<uint32_t, 3>{0, 65536, 65537}));
    // Width 2 and height 4 give radii 1 on x and 2 on y, seen at the top point and the first rim
    // point.
    EXPECT_EQ(positionsOf(*big)[1], (Vec3f{0, 2, 0}));
    EXPECT_EQ(positionsOf(*big)[2], (Vec3f{1, 0, 0}));
}

TEST(Mesh, IndexWidth) {
    struct Case {
        size_t positions;
        bool autoResize;
        MeshIndexType type;
    };
    // A largest index of 65533 still gets the 16-bit list and 65534 does not; with autoResize
    // false even three vertices get 32-bit indices.
    for (const Case& c : std::vector<Case>{{65534, true, MeshIndexType::Small},
                                           {65535, true, MeshIndexType::Big},
                                           {65536, true, MeshIndexType::Big},
                                           {3, false, MeshIndexType::Big}}) {
        auto mesh = lineMesh(c.positions, c.autoResize);
        SCOPED_TRACE(c.positions);
        EXPECT_EQ(mesh->indexType, c.type);
        const auto last = static_cast<uint32_t>(c.positions - 1);
        if (c.type == MeshIndexType::Small) {
            EXPECT_EQ(mesh->smallIndices.back()[2], last);
            EXPECT_EQ(indexDataSize(*mesh), 6u);
        } else {
            EXPECT_EQ(mesh->bigIndices.back()[2], last);
            EXPECT_EQ(indexDataSize(*mesh), 12u);
        }
        EXPECT_EQ(indicesCount(*mesh), 3u);
    }
    auto plain = newMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    EXPECT_EQ(plain->indexType, MeshIndexType::None);
    EXPECT_EQ(indicesCount(*plain), 0u);
    EXPECT_EQ(indexDataSize(*plain), 0u);
    EXPECT_FALSE(hasDataFor(*plain, "color"));
    // A mesh built without triangles refuses raw index data with a plain Exception, not an
    // assertion; rawData on an empty triangle list raises an IndexDefect.
    EXPECT_EQ(raised([&] { getRawIndexData(*plain); }),
              "Exception: Trying to get index data for non-indexed mesh");
    EXPECT_EQ(raised([&] { rawData(Triangles<uint16_t>{}); }), "IndexDefect: index 0 not in 0 .. -1");
    EXPECT_EQ(toString(*plain), "Mesh, vertexCount: 3, vertexData: " +
                                    toString(availableAttributes(*plain)) + ", indexType: None");
}

TEST(Mesh, AssertionMessages) {
    const std::vector<Vec3f> three{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Three vertices and 2 instances, so the transform attribute already holds 2 entries for the
    // duplicate and count checks below.
    auto mesh = newMesh(three, {}, {}, {}, 2);
    struct Case {
        const char* what;
        std::function<void()> action;
        std::string message;
    };
    // Corners are checked one at a time, and -1 fails the same bound as 3 or 7. Colours and uvs
    // must be absent or one per position, and instance data one per instance, 2 here.
    const std::vector<Case> cases{
        {"third corner", [&] { newMesh(three, {{0, 1, 3}}); },
         "mesh(95, 12) `uint32(i[2]) < result.vertexCount` "},
        {"second corner", [&] { newMesh(three, {{0, 1, 2}, {0, 7, 1}}); },
         "mesh(94, 12) `uint32(i[1]) < result.vertexCount` "},
        {"negative corner", [&] { newMesh(three, {{-1, 1, 2}}); },
         "mesh(93, 12) `uint32(i[0]) < result.vertexCount` "},
        {"colours", [&] { newMesh(three, {}, {{1, 1, 1, 1}, {1, 1, 1, 1}}); },
         "mesh(84, 10) `colors.len == 0 or colors.len == positions.len` "},
        {"uvs", [&] { newMesh(three, {}, {}, {{0, 0}}); },
         "mesh(85, 10) `uvs.len == 0 or uvs.len == positions.len` "},
        {"segments", [&] { circle(2, "FFFFFFFF", 1, 1); }, "mesh(248, 10) `nSegments >= 3` "},
        {"set twice", [&] { setMeshData(*mesh, "position", three); },
         "mesh(64, 3) `not (\n  contains(mesh.data, attribute))` "},
        {"instance count", [&] { setInstanceData(*mesh, "tint", std::vector<Vec4f>(3)); },
         "mesh(72, 10) `uint32(data.len) == mesh.instanceCount` "},
        {"instance twice", [&] { setInstanceData(*mesh, "transform", std::vector<Mat4>(2)); },
         "mesh(73, 3) `not (\n  contains(mesh.data, attribute))` "},
        {"get missing", [&] { getMeshData<Vec3f>(*mesh, "normal"); },
         "mesh(155, 10) `\ncontains(mesh.data, attribute)` "},
        {"init twice", [&] { initData(*mesh, ShaderAttribute{.name = "position"}); },
         "mesh(159, 3) `not (attribute.name in mesh.data)` "},
        {"update missing", [&] { updateMeshData(*mesh, "normal", three); },
         "mesh(167, 10) `\ncontains(mesh.data, attribute)` "},
        {"update instance count", [&] { updateInstanceData(*mesh, "transform", std::vector<Mat4>(1)); },
         "mesh(189, 10) `uint32(data.len) == mesh.instanceCount` "},
        {"update instance missing", [&] { updateInstanceData(*mesh, "tint", std::vector<Vec4f>(2)); },
         "mesh(190, 10) `\ncontains(mesh.data, attribute)` "},
        {"transform missing", [&] { transform(*mesh, "normal", Unit4); },
         "mesh(214, 10) `\ncontains(mesh.data, attribute)` "},
        {"instance index", [&] { getInstanceTransform(*mesh, 2); },
         "mesh(282, 10) `0 <= i and i < mesh.instanceCount` "},
        {"replaced instances", [&] { setInstanceTransforms(*mesh, std::vector<Mat4>(3)); },
         "mesh(290, 10) `uint32(transforms.len) == mesh.instanceCount` "},
    };
    for (const Case& c : cases) EXPECT_EQ(raised(c.action), "AssertionDefect: " + c.message) << c.what;
}

TEST(Mesh, OtherErrors) {
    auto mesh = rect(1, 1, "FFFFFFFF");
    // Unlike getMeshData, these three report a missing name as a KeyError, not an assertion.
    EXPECT_EQ(raised([&] { dataType(*mesh, "normal"); }), "KeyError: key not found: normal");
    EXPECT_EQ(raised([&] { dataSize(*mesh, "normal"); }), "KeyError: key not found: normal");
    EXPECT_EQ(raised([&] { getRawData(*mesh, "normal"); }), "KeyError: key not found: normal");
    // The typed getter must name the stored kind, so Vec3f on the Vec4 colour list fails;
    // transform works only on Vec3 lists, so uv fails too.
    EXPECT_EQ(raised([&] { getMeshData<Vec3f>(*mesh, "color"); }),
              "FieldDefect: field 'vec3f32' is not accessible for type 'DataList' using 'thetype = 26'");
    EXPECT_EQ(raised([&] { transform(*mesh, "uv", Unit4); }),
              "FieldDefect: field 'vec3f32' is not accessible for type 'DataList' using 'thetype = 22'");
    // An instance index within the count but beyond the stored transforms.
    mesh->instanceCount = 2;
    EXPECT_EQ(raised([&] { getInstanceTransform(*mesh, 1); }), "IndexDefect: index 1 not in 0 .. 0");
}

TEST(Mesh, InstancesDoNotCountAsVertices) {
    // Two positions, three instances: the transform list follows the instance count while
    // vertexCount stays at the position count.
    auto mesh = newMesh({{0, 0, 0}, {1, 0, 0}}, {}, {}, {}, 3);
    EXPECT_EQ(*getMeshData<Mat4>(*mesh, "transform"), std::vector<Mat4>(3, Unit4f32));
    EXPECT_EQ(mesh->instanceTransforms.size(), 3u);
    EXPECT_EQ(vertexCount(*mesh), 2u);
    // initData zero-fills per vertex, 2 entries, or per instance, 3.
    initData(*mesh, ShaderAttribute{.name = "color", .thetype = DataType::Vec4F32});
    initData(*mesh, ShaderAttribute{.name = "tint", .thetype = DataType::Vec4F32, .perInstance = true});
    EXPECT_EQ(*getMeshData<Vec4f>(*mesh, "color"), std::vector<Vec4f>(2, Vec4f{0, 0, 0, 0}));
    EXPECT_EQ(getMeshData<Vec4f>(*mesh, "tint")->size(), 3u);
    EXPECT_EQ(vertexCount(*mesh), 2u);
    // A mesh with no data at all counts 0 vertices.
    EXPECT_EQ(vertexCount(Mesh{}), 0u);
}

TEST(Mesh, ChangeLog) {
    auto mesh = rect(1, 1, "FFFFFFFF");
    const std::vector<Vec4f> red(4, Vec4f{1, 0, 0, 1});
    updateMeshData(*mesh, "color", red);
    updateMeshData(*mesh, "color", red);
    updateInstanceData(*mesh, "transform", std::vector<Mat4>{translate3d(1, 0, 0)});
    // Each update appends the name, duplicates kept, and instance updates are logged the same way.
    EXPECT_EQ(mesh->changedAttributes, (std::vector<std::string>{"color", "color", "transform"}));
    EXPECT_TRUE(hasDataChanged(*mesh, "color"));
    EXPECT_FALSE(hasDataChanged(*mesh, "position"));
    EXPECT_EQ(*getMeshData<Vec4f>(*mesh, "color"), red);
    // Clearing drops the colour entries from the log.
    clearDataChanged(*mesh);
    EXPECT_FALSE(hasDataChanged(*mesh, "color"));

    // A replacement of the wrong kind is logged before it fails.
    EXPECT_THROW(updateMeshData(*mesh, "color", std::vector<Vec3f>(4)), FieldDefect);
    EXPECT_TRUE(hasDataChanged(*mesh, "color"));
}

TEST(Mesh, TransformMovesPointsInPlaceWithoutLoggingThem) {
    auto mesh = rect(1, 1, "FFFFFFFF");
    // This DataList copy shares its list with the mesh: after the transform it shows the moved
    // points too.
    DataList copy = mesh->data["position"];
    transform(*mesh, "position", translate3d(1, 2, 3));
    // Each corner at ±0.5 is shifted by (1, 2, 3), so (-0.5, -0.5, 0) becomes (0.5, 1.5, 3).
    const std::vector<Vec3f> moved{{0.5f, 1.5f, 3}, {1.5f, 1.5f, 3}, {1.5f, 2.5f, 3}, {0.5f, 2.5f, 3}};
    EXPECT_EQ(positionsOf(*mesh), moved);
    EXPECT_EQ(*getValues<Vec3f>(copy), moved);
    EXPECT_FALSE(hasDataChanged(*mesh, "position"));
}

TEST(Mesh, ReplacedInstanceTransformsAreDirtyOnce) {
    auto mesh = newMesh({{0, 0, 0}}, {}, {}, {}, 2);
    EXPECT_FALSE(areInstanceTransformsDirty(*mesh));
    setInstanceTransforms(*mesh, {translate3d(1, 0, 0), scale3d(2, 2, 2)});
    EXPECT_EQ(getInstanceTransform(*mesh, 1), scale3d(2, 2, 2));
    // Reading the dirty flag clears it: true right after the replacement, false on the next read.
    EXPECT_TRUE(areInstanceTransformsDirty(*mesh));
    EXPECT_FALSE(areInstanceTransformsDirty(*mesh));
    // The instance attribute is the renderer's to fill; replacing the transforms leaves it.
    EXPECT_EQ(*getMeshData<Mat4>(*mesh, "transform"), std::vector<Mat4>(2, Unit4f32));
}

TEST(Mesh, IndexTypes) {
    struct Case {
        MeshIndexType type;
        const char* name;
        VkIndexType vulkan;
    };
    for (const Case& c : std::vector<Case>{{MeshIndexType::None, "None", VK_INDEX_TYPE_NONE_KHR},
                                           {MeshIndexType::Tiny, "Tiny", VK_INDEX_TYPE_UINT8_EXT},
                                           {MeshIndexType::Small, "Small", VK_INDEX_TYPE_UINT16},
                                           {MeshIndexType::Big, "Big", VK_INDEX_TYPE_UINT32}}) {
        EXPECT_EQ(toString(c.type), c.name);
        EXPECT_EQ(toVulkan(c.type), c.vulkan);
    }
    Mesh tiny;
    tiny.indexType = MeshIndexType::Tiny;
    // Two triangles of 8-bit indices: 6 indices, 6 bytes.
    tiny.tinyIndices = {{0, 1, 2}, {2, 1, 0}};
    EXPECT_EQ(indicesCount(tiny), 6u);
    EXPECT_EQ(indexDataSize(tiny), 6u);
    EXPECT_EQ(getRawIndexData(tiny).second, 6u);
}

TEST(Scene, LevelOfRectanglesCircleAndHeart) {
    auto heartMesh = newMesh({{0, 0.5f, 0}, {-0.4f, 0, 0}, {0, 0, 0}, {0.4f, 0, 0},
                              {-0.3f, -0.25f, 0}, {-0.15f, -0.25f, 0}, {0.15f, -0.25f, 0}, {0.3f, -0.25f, 0}},
                             {{0, 1, 2}, {0, 2, 3}, {2, 1, 4}, {2, 4, 5}, {2, 6, 7}, {2, 7, 3}},
                             std::vector<Vec4f>(8, hexToColorAlpha("FF8888FF")));
    // Scaling by 0.5 on x and y moves the top vertex from 0.5 to 0.25.
    transform(*heartMesh, "position", scale3d(0.5f, 0.5f, 1));
    EXPECT_EQ(positionsOf(*heartMesh)[0], (Vec3f{0, 0.25f, 0}));

    auto root = newEntity("root");
    std::vector<MeshRef> expected;
    for (int i = 0; i < 5; ++i) {
        auto enemyMesh = rect(1, 1, "FF0000FF");
        add(root, newEntity("enemy", {{"mesh", enemyMesh}}));
        expected.push_back(enemyMesh);
    }
    auto playerMesh = circle(12, "FFFFFFFF", 1, 1);
    add(root, newEntity("player", {{"mesh", playerMesh}}));
    add(root, newEntity("heart", {{"mesh", heartMesh}}));
    expected.push_back(playerMesh);
    expected.push_back(heartMesh);
    Scene scene = newScene("Level 1", root);

    std::vector<MeshRef> walked;
    std::vector<std::string> texts;
    // The walk visits the meshes in insertion order, and each mesh's entity reference points back
    // to the entity it was added with.
    walkComponents<Mesh>(scene.root, [&](const EntityRef& entity, const MeshRef& mesh) {
        EXPECT_EQ(mesh->entity.lock(), entity);
        walked.push_back(mesh);
        texts.push_back(toString(ComponentRef(mesh)));
    });
    EXPECT_EQ(walked, expected);
    const std::string rectText =
        "Mesh, vertexCount: 4, vertexData: @[\"color\", \"position\", \"uv\", \"transform\"], "
        "indexType: Small";
    // The circle and heart have no uv list, so their attribute names lack it.
    const std::string names = "@[\"color\", \"position\", \"transform\"]";
    EXPECT_EQ(texts, (std::vector<std::string>{
                         rectText, rectText, rectText, rectText, rectText,
                         "Mesh, vertexCount: 15, vertexData: " + names + ", indexType: Small",
                         "Mesh, vertexCount: 8, vertexData: " + names + ", indexType: Small"}));
}
