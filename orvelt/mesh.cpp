/*
 * Builds and queries meshes: named attribute data lists in one table, an optional triangle index
 * list stored at one of three widths, and per-instance transforms. newMesh fills position, color
 * and uv, checks every index against the vertex count and picks the index width; rect and circle
 * build their shapes through it. The query side reports sizes and raw bytes of attribute and index
 * data. Two read-and-reset signals, the changed-attribute list and the transform dirty flag, tell
 * a consumer what to copy again. vertexCount comes from the longest attribute not registered as
 * per-instance.
 */
#include "orvelt/mesh.hpp"

#include <algorithm>
#include <cmath>

#include "orvelt/core/color.hpp"
#include "orvelt/support/textform.hpp"

namespace orvelt {

namespace detail {

void checkNewAttribute(const Mesh& mesh, const std::string& attribute) {
    ORVELT_ASSERT(!mesh.data.contains(attribute), "mesh(64, 3)",
                  "not (\n  contains(mesh.data, attribute))");
}

void checkInstanceCount(const Mesh& mesh, size_t count, const char* where) {
    ORVELT_ASSERT(static_cast<uint32_t>(count) == mesh.instanceCount, where,
                  "uint32(data.len) == mesh.instanceCount");
}

void checkHasAttribute(const Mesh& mesh, const std::string& attribute, const char* where) {
    ORVELT_ASSERT(mesh.data.contains(attribute), where, "\ncontains(mesh.data, attribute)");
}

}  // namespace detail

namespace {

template <class I>
Triangles<I> narrowed(const std::vector<std::array<int64_t, 3>>& indices) {
    Triangles<I> result;
    result.reserve(indices.size());
    for (const auto& t : indices) {
        result.push_back({static_cast<I>(t[0]), static_cast<I>(t[1]), static_cast<I>(t[2])});
    }
    return result;
}

}  // namespace

MeshRef newMesh(const std::vector<Vec3f>& positions,
                const std::vector<std::array<int64_t, 3>>& indices,
                const std::vector<Vec4f>& colors, const std::vector<Vec2f>& uvs,
                uint32_t instanceCount, bool autoResize) {
    ORVELT_ASSERT(colors.empty() || colors.size() == positions.size(), "mesh(84, 10)",
                  "colors.len == 0 or colors.len == positions.len");
    ORVELT_ASSERT(uvs.empty() || uvs.size() == positions.size(), "mesh(85, 10)",
                  "uvs.len == 0 or uvs.len == positions.len");
    auto mesh = std::make_shared<Mesh>();
    mesh->instanceCount = instanceCount;
    mesh->instanceTransforms.assign(instanceCount, Unit4f32);
    setMeshData(*mesh, "position", positions);
    if (!colors.empty()) setMeshData(*mesh, "color", colors);
    if (!uvs.empty()) setMeshData(*mesh, "uv", uvs);
    if (!indices.empty()) {
        // Counted after position, color and uv are set, so given the assertions above it equals
        // positions.size(); with no positions, every index fails.
        const uint32_t vertices = vertexCount(*mesh);
        for (const auto& i : indices) {
            // The int64_t index is cast to uint32_t first, so a negative index wraps to a large
            // value and fails as well: -1 becomes 4294967295.
            ORVELT_ASSERT(static_cast<uint32_t>(i[0]) < vertices, "mesh(93, 12)",
                          "uint32(i[0]) < result.vertexCount");
            ORVELT_ASSERT(static_cast<uint32_t>(i[1]) < vertices, "mesh(94, 12)",
                          "uint32(i[1]) < result.vertexCount");
            ORVELT_ASSERT(static_cast<uint32_t>(i[2]) < vertices, "mesh(95, 12)",
                          "uint32(i[2]) < result.vertexCount");
        }
        // 16-bit indices up to 65534 positions, one fewer than the width could number.
        if (autoResize && static_cast<uint32_t>(positions.size()) <= 65534) {
            mesh->indexType = MeshIndexType::Small;
            mesh->smallIndices = narrowed<uint16_t>(indices);
        } else {
            // Also taken whenever autoResize is false, however few positions there are.
            mesh->indexType = MeshIndexType::Big;
            mesh->bigIndices = narrowed<uint32_t>(indices);
        }
    }
    // Every instance starts at the identity, both in instanceTransforms and in the per-instance
    // "transform" data.
    setInstanceData(*mesh, "transform", std::vector<Mat4>(instanceCount, Unit4f32));
    return mesh;
}

MeshRef rect(float width, float height, std::string_view color) {
    // Half sizes centre the quad on the origin in the z = 0 plane: width 2 and height 1 give
    // corners (-1, -0.5), (1, -0.5), (1, 0.5) and (-1, 0.5), with uvs (0, 0) to (1, 1), and the
    // two triangles share the diagonal from corner 2 to corner 0.
    const float w = width * 0.5f;
    const float h = height * 0.5f;
    const Vec4f c = hexToColorAlpha(color);
    return newMesh({{-w, -h, 0}, {w, -h, 0}, {w, h, 0}, {-w, h, 0}}, {{0, 1, 2}, {2, 3, 0}},
                   {c, c, c, c}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
}

MeshRef circle(uint16_t nSegments, std::string_view color, float width, float height) {
    ORVELT_ASSERT(nSegments >= 3, "mesh(248, 10)", "nSegments >= 3");
    const Vec4f c = hexToColorAlpha(color);
    // One full turn in radians, split into nSegments equal angles; with 4 segments, each step is a
    // quarter turn.
    const double step = 6.283185307179586 / nSegments;
    const float rx = width * 0.5f;
    const float ry = height * 0.5f;
    // Index 0 is the centre that every triangle fans out from; the ring starts at index 2, after
    // the point at (0, ry).
    std::vector<Vec3f> positions{{0, 0, 0}, {0, ry, 0}};
    std::vector<std::array<int64_t, 3>> triangles;
    // The counter is int64_t, so i <= nSegments still ends at nSegments 65535, where a uint16_t
    // counter would wrap. With 4 segments there are 7 positions and 5 triangles, and the last
    // triangle, {0, 5, 6}, uses the highest index.
    for (int64_t i = 0; i <= nSegments; ++i) {
        const double angle = static_cast<double>(i) * step;
        positions.push_back({static_cast<float>(rx * std::cos(angle)),
                             static_cast<float>(ry * std::sin(angle)), 0});
        triangles.push_back({0, i + 1, i + 2});
    }
    // newMesh keeps 16-bit indices up to 65531 segments and widens them beyond, where
    // they would no longer fit.
    return newMesh(positions, triangles, std::vector<Vec4f>(positions.size(), c));
}

void initData(Mesh& mesh, const ShaderAttribute& attribute) {
    ORVELT_ASSERT(!mesh.data.contains(attribute.name), "mesh(159, 3)",
                  "not (attribute.name in mesh.data)");
    DataList list = newDataList(attribute.thetype);
    // Sized by instanceCount for per-instance attributes and otherwise by the current vertexCount,
    // so a vertex attribute added before any vertex data gets zero entries.
    initData(list, attribute.perInstance ? mesh.instanceCount : vertexCount(mesh));
    mesh.data.set(attribute.name, list);
    // Registering the name keeps vertexCount from counting this list as vertices.
    if (attribute.perInstance) mesh.instanceAttributes.push_back(attribute.name);
}

void transform(Mesh& mesh, const std::string& attribute, const Mat4& m) {
    detail::checkHasAttribute(mesh, attribute, "mesh(214, 10)");
    for (Vec3f& v : *getValues<Vec3f>(mesh.data[attribute])) v = m * v;
}

bool hasDataFor(const Mesh& mesh, const std::string& attribute) {
    return mesh.data.contains(attribute);
}

DataType dataType(const Mesh& mesh, const std::string& attribute) {
    return mesh.data[attribute].thetype;
}

uint32_t dataSize(const Mesh& mesh, const std::string& attribute) {
    return size(mesh.data[attribute]);
}

std::pair<void*, uint32_t> getRawData(const Mesh& mesh, const std::string& attribute) {
    return getRawData(mesh.data[attribute]);
}

std::vector<std::string> availableAttributes(const Mesh& mesh) {
    std::vector<std::string> names;
    for (const auto& entry : mesh.data) names.push_back(entry.key);
    return names;
}

bool hasDataChanged(const Mesh& mesh, const std::string& attribute) {
    const auto& changed = mesh.changedAttributes;
    // A linear search of the list that clearDataChanged empties; a name counts as changed until
    // that call.
    return std::find(changed.begin(), changed.end(), attribute) != changed.end();
}

void clearDataChanged(Mesh& mesh) { mesh.changedAttributes.clear(); }

uint32_t vertexCount(const Mesh& mesh) {
    const auto& perInstance = mesh.instanceAttributes;
    uint32_t count = 0;
    // Per-instance lists are skipped and the rest give their longest length: position and color of
    // 4 plus a per-instance list of 10 give 4, and a mesh with no data gives 0.
    for (const auto& entry : mesh.data) {
        if (std::find(perInstance.begin(), perInstance.end(), entry.key) != perInstance.end()) {
            continue;
        }
        count = std::max(count, entry.value.len);
    }
    return count;
}

namespace {

size_t triangleCount(const Mesh& mesh) {
    switch (mesh.indexType) {
        case MeshIndexType::None: return 0;
        case MeshIndexType::Tiny: return mesh.tinyIndices.size();
        case MeshIndexType::Small: return mesh.smallIndices.size();
        case MeshIndexType::Big: return mesh.bigIndices.size();
    }
    return 0;
}

uint32_t indexWidth(MeshIndexType type) {
    switch (type) {
        case MeshIndexType::None: return 0;
        case MeshIndexType::Tiny: return 1;
        case MeshIndexType::Small: return 2;
        case MeshIndexType::Big: return 4;
    }
    return 0;
}

}  // namespace

uint32_t indicesCount(const Mesh& mesh) { return static_cast<uint32_t>(triangleCount(mesh) * 3); }

// Example: rect's two triangles at Small width give 2 * 3 * 2 = 12 bytes; at Big width they would
// give 24.
uint32_t indexDataSize(const Mesh& mesh) {
    return static_cast<uint32_t>(triangleCount(mesh) * 3 * indexWidth(mesh.indexType));
}

std::pair<const void*, uint32_t> getRawIndexData(const Mesh& mesh) {
    switch (mesh.indexType) {
        case MeshIndexType::None: break;
        case MeshIndexType::Tiny: return rawData(mesh.tinyIndices);
        case MeshIndexType::Small: return rawData(mesh.smallIndices);
        case MeshIndexType::Big: return rawData(mesh.bigIndices);
    }
    // None breaks out of the switch, and a value outside the enumeration matches no case, so both
    // end at this throw.
    throw Exception("Trying to get index data for non-indexed mesh");
}

VkIndexType toVulkan(MeshIndexType type) {
    switch (type) {
        case MeshIndexType::None: return VK_INDEX_TYPE_NONE_KHR;
        case MeshIndexType::Tiny: return VK_INDEX_TYPE_UINT8_EXT;
        case MeshIndexType::Small: return VK_INDEX_TYPE_UINT16;
        case MeshIndexType::Big: return VK_INDEX_TYPE_UINT32;
    }
    return VK_INDEX_TYPE_NONE_KHR;
}

bool areInstanceTransformsDirty(Mesh& mesh) {
    // Returns the flag and clears it in one step, so a second call without a new
    // setInstanceTransforms returns false.
    return std::exchange(mesh.dirtyInstanceTransforms, false);
}

Mat4 getInstanceTransform(const Mesh& mesh, uint32_t i) {
    ORVELT_ASSERT(i < mesh.instanceCount, "mesh(282, 10)", "0 <= i and i < mesh.instanceCount");
    // A second check, against the stored list; with an empty list, the reported range is 0 .. -1.
    if (i >= mesh.instanceTransforms.size()) {
        raiseIndexError(i, 0, static_cast<int64_t>(mesh.instanceTransforms.size()) - 1);
    }
    return mesh.instanceTransforms[i];
}

// Taken by value and moved in, so a caller passing an rvalue gives up its vector without a copy;
// the flag set below is what areInstanceTransformsDirty reports once.
void setInstanceTransforms(Mesh& mesh, std::vector<Mat4> transforms) {
    ORVELT_ASSERT(static_cast<uint32_t>(transforms.size()) == mesh.instanceCount, "mesh(290, 10)",
                  "uint32(transforms.len) == mesh.instanceCount");
    mesh.instanceTransforms = std::move(transforms);
    mesh.dirtyInstanceTransforms = true;
}

std::string toString(MeshIndexType type) {
    switch (type) {
        case MeshIndexType::None: return "None";
        case MeshIndexType::Tiny: return "Tiny";
        case MeshIndexType::Small: return "Small";
        case MeshIndexType::Big: return "Big";
    }
    return std::to_string(static_cast<int>(type));
}

std::string toString(const Mesh& mesh) {
    return "Mesh, vertexCount: " + std::to_string(vertexCount(mesh)) +
           ", vertexData: " + toString(availableAttributes(mesh)) +
           ", indexType: " + toString(mesh.indexType);
}

std::string Mesh::textForm() const { return toString(*this); }

}  // namespace orvelt
