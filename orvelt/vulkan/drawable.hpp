#pragma once
// The draw record of one mesh in a registered scene: how many indices or vertices and
// instances to draw, where each vertex input's data lies in the scene's vertex buffers and,
// for an indexed mesh, where its indices lie in the scene's index buffer.

#include <cstdint>
#include <string>
#include <vector>

#include "orvelt/core/gpu_data.hpp"
#include "orvelt/core/matrix.hpp"
#include "orvelt/core/vulkanapi.hpp"
#include "orvelt/mesh.hpp"
#include "orvelt/support/tables.hpp"
#include "orvelt/vulkan/buffer.hpp"

namespace orvelt {

// Where one vertex input of a mesh lies: in the scene's vertex buffer for `hint`, from
// byte `offset` on.
struct BufferOffset {
    std::string name;
    MemoryPerformanceHint hint = MemoryPerformanceHint::PreferFastRead;
    uint64_t offset = 0;

    bool operator==(const BufferOffset&) const = default;
};

struct Drawable {
    MeshRef mesh;
    // Indices for an indexed mesh, vertices otherwise.
    uint32_t elementCount = 0;
    // Entry i feeds vertex binding i, in the order of the shader's vertex inputs.
    std::vector<BufferOffset> bufferOffsets;
    // The bytes each entry of bufferOffsets held at registration: the room an update has.
    std::vector<uint64_t> bufferSizes;
    uint32_t instanceCount = 0;
    bool indexed = false;
    // Meaningful only when `indexed`.
    VkIndexType indexType = VK_INDEX_TYPE_UINT16;
    uint64_t indexBufferOffset = 0;
};

using VertexBuffers = HashTable<MemoryPerformanceHint, Buffer>;

// All sixteen elements equal to 0 (-0 included, NaN never).
bool isAllZero(const Mat4& m);

// Whether the mesh's entity is not to be drawn: its own current transform is all zero (a
// hidden parent does not hide it), or the entity no longer exists.
bool isHidden(const Drawable& drawable);

// Records the vertex and index buffer bindings and one instanced draw into a command buffer
// inside a render pass with a pipeline and descriptor set bound; nothing for a hidden mesh.
// A hint without a buffer raises KeyError "key not found: <hint>".
void draw(VkCommandBuffer commandBuffer, const Drawable& drawable,
          const VertexBuffers& vertexBuffers, const Buffer& indexBuffer);

std::string toString(const BufferOffset& offset);
std::string toString(const Drawable& drawable);

}  // namespace orvelt
