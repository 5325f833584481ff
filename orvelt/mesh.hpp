#pragma once
// Meshes: the component that gives an entity something to draw. Geometry is held as
// named attributes (one DataList each), vertex attributes with one element per vertex and
// per-instance attributes with one element per instance, plus optional triangle indices,
// one transform per instance and a log of the attributes replaced since the last upload.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "orvelt/core/gpu_data.hpp"
#include "orvelt/core/matrix.hpp"
#include "orvelt/core/vector.hpp"
#include "orvelt/scene.hpp"
#include "orvelt/support/errors.hpp"
#include "orvelt/support/tables.hpp"

namespace orvelt {

enum class MeshIndexType : uint8_t { None, Tiny, Small, Big };

template <class I>
using Triangles = std::vector<std::array<I, 3>>;

struct Mesh : Component {
    Mesh() : Component(ComponentKind::Mesh) {}

    uint32_t instanceCount = 0;  // every per-instance attribute has this many elements
    std::vector<Mat4> instanceTransforms;
    bool dirtyInstanceTransforms = false;
    HashTable<std::string, DataList> data;  // vertex and per-instance attributes alike
    // A log, not a set: a name replaced twice occurs twice.
    std::vector<std::string> changedAttributes;
    // Only the list selected by indexType holds triangles.
    MeshIndexType indexType = MeshIndexType::None;
    Triangles<uint8_t> tinyIndices;
    Triangles<uint16_t> smallIndices;
    Triangles<uint32_t> bigIndices;
    // The attributes of `data` that hold one element per instance.
    std::vector<std::string> instanceAttributes;

    std::string textForm() const override;
};

using MeshRef = std::shared_ptr<Mesh>;

template <>
inline constexpr ComponentKind componentKindOf<Mesh> = ComponentKind::Mesh;

// "position", "color" and "uv" (the last two only when given), triangles of 16-bit
// indices when autoResize and at most 65534 positions, else of 32-bit indices, and
// instanceCount identity instance transforms in the instance attribute "transform".
MeshRef newMesh(const std::vector<Vec3f>& positions,
                const std::vector<std::array<int64_t, 3>>& indices = {},
                const std::vector<Vec4f>& colors = {}, const std::vector<Vec2f>& uvs = {},
                uint32_t instanceCount = 1, bool autoResize = true);
// An axis-aligned rectangle centred on the origin, with texture coordinates.
MeshRef rect(float width = 1, float height = 1, std::string_view color = "FFFFFFFF");
// A filled ellipse centred on the origin: the centre, the top point (0, height / 2), then
// nSegments + 1 rim points from angle 0 round to 2π, fanned into nSegments + 1 triangles.
MeshRef circle(uint16_t nSegments = 12, std::string_view color = "FFFFFFFF", float width = 1,
               float height = 1);

namespace detail {
void checkNewAttribute(const Mesh& mesh, const std::string& attribute);
void checkInstanceCount(const Mesh& mesh, size_t count, const char* where);
void checkHasAttribute(const Mesh& mesh, const std::string& attribute, const char* where);
}  // namespace detail

template <GpuElement T>
void setMeshData(Mesh& mesh, const std::string& attribute, const std::vector<T>& values) {
    detail::checkNewAttribute(mesh, attribute);
    mesh.data.set(attribute, newDataList(values));
}

template <GpuElement T>
void setInstanceData(Mesh& mesh, const std::string& attribute, const std::vector<T>& values) {
    detail::checkInstanceCount(mesh, values.size(), "mesh(72, 10)");
    ORVELT_ASSERT(!mesh.data.contains(attribute), "mesh(73, 3)",
                  "not (\n  contains(mesh.data, attribute))");
    mesh.data.set(attribute, newDataList(values));
    mesh.instanceAttributes.push_back(attribute);
}

// Zeros of the shader attribute's kind: instanceCount of them for a per-instance
// attribute, vertexCount otherwise.
void initData(Mesh& mesh, const ShaderAttribute& attribute);

// The attribute's shared element sequence, not a copy.
template <GpuElement T>
std::shared_ptr<std::vector<T>> getMeshData(const Mesh& mesh, const std::string& attribute) {
    detail::checkHasAttribute(mesh, attribute, "mesh(155, 10)");
    return getValues<T>(mesh.data[attribute]);
}

// Logs the attribute as changed, then replaces its values.
template <GpuElement T>
void updateMeshData(Mesh& mesh, const std::string& attribute, const std::vector<T>& values) {
    detail::checkHasAttribute(mesh, attribute, "mesh(167, 10)");
    mesh.changedAttributes.push_back(attribute);
    setValues(mesh.data[attribute], values);
}

template <GpuElement T>
void updateInstanceData(Mesh& mesh, const std::string& attribute, const std::vector<T>& values) {
    detail::checkInstanceCount(mesh, values.size(), "mesh(189, 10)");
    detail::checkHasAttribute(mesh, attribute, "mesh(190, 10)");
    updateMeshData(mesh, attribute, values);
}

// Every Vec3f v of the attribute becomes M · v, in the shared elements; nothing is logged
// as changed.
void transform(Mesh& mesh, const std::string& attribute, const Mat4& m);

bool hasDataFor(const Mesh& mesh, const std::string& attribute);
// These three raise KeyError "key not found: <attribute>" for a missing attribute.
DataType dataType(const Mesh& mesh, const std::string& attribute);
uint32_t dataSize(const Mesh& mesh, const std::string& attribute);
std::pair<void*, uint32_t> getRawData(const Mesh& mesh, const std::string& attribute);
std::vector<std::string> availableAttributes(const Mesh& mesh);
bool hasDataChanged(const Mesh& mesh, const std::string& attribute);
void clearDataChanged(Mesh& mesh);

// The largest length among the vertex attributes. Per-instance attributes do not count,
// so that a mesh with more instances than vertices is never drawn past its vertex data.
uint32_t vertexCount(const Mesh& mesh);

uint32_t indicesCount(const Mesh& mesh);
uint32_t indexDataSize(const Mesh& mesh);

// The first triangle's address and the list's bytes; IndexDefect for an empty list.
template <class I>
std::pair<const void*, uint32_t> rawData(const Triangles<I>& triangles) {
    if (triangles.empty()) raiseIndexError(0, 0, -1);
    return {triangles.data(), static_cast<uint32_t>(triangles.size() * sizeof(triangles[0]))};
}

// Exception "Trying to get index data for non-indexed mesh" for MeshIndexType::None.
std::pair<const void*, uint32_t> getRawIndexData(const Mesh& mesh);
VkIndexType toVulkan(MeshIndexType type);

// Whether the instance transforms changed since the last call; clears the flag.
bool areInstanceTransformsDirty(Mesh& mesh);
Mat4 getInstanceTransform(const Mesh& mesh, uint32_t i);
// Replaces all instance transforms (one per instance) and marks them dirty.
void setInstanceTransforms(Mesh& mesh, std::vector<Mat4> transforms);

std::string toString(MeshIndexType type);
std::string toString(const Mesh& mesh);

}  // namespace orvelt
