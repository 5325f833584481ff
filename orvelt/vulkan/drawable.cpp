/*
 * Decides whether a mesh is hidden, records its draw into a command buffer, and gives text forms
 * for logging. draw looks up each of the drawable's vertex inputs in the per-hint vertex buffers
 * and binds them from binding 0 in order. It then issues one indexed or non-indexed instanced
 * draw. Hiding is checked first, so a hidden mesh records nothing and logs nothing.
 */
#include "orvelt/vulkan/drawable.hpp"

#include <memory>

#include "orvelt/scene.hpp"
#include "orvelt/support/logging.hpp"
#include "orvelt/support/textform.hpp"

namespace orvelt {

bool isAllZero(const Mat4& m) {
    for (size_t i = 0; i < 16; ++i) {
        if (!(m.data[i] == 0.0f)) return false;
    }
    return true;
}

bool isHidden(const Drawable& drawable) {
    // A missing mesh and an entity that no longer exists both count as hidden. lock() keeps the
    // entity alive while its transform is read.
    std::shared_ptr<Entity> entity = drawable.mesh ? drawable.mesh->entity.lock() : nullptr;
    if (!entity) return true;
    return isAllZero(transform(*entity));
}

void draw(VkCommandBuffer commandBuffer, const Drawable& drawable,
          const VertexBuffers& vertexBuffers, const Buffer& indexBuffer) {
    // Returns before logging, so a hidden mesh leaves no trace at all.
    if (isHidden(drawable)) return;
    ORVELT_LOG(Level::Debug, "Draw " + toString(drawable));
    std::vector<VkBuffer> buffers;
    std::vector<VkDeviceSize> offsets;
    buffers.reserve(drawable.bufferOffsets.size());
    offsets.reserve(drawable.bufferOffsets.size());
    for (const BufferOffset& entry : drawable.bufferOffsets) {
        // Entry i becomes binding i, because the two arrays are parallel and bound from first
        // binding 0. For example, entries with hints A and B bind A's buffer at binding 0 and B's
        // buffer at binding 1, each at its own byte offset.
        buffers.push_back(vertexBuffers[entry.hint].vk);
        offsets.push_back(entry.offset);
    }
    vkCmdBindVertexBuffers(commandBuffer, 0, static_cast<uint32_t>(buffers.size()),
                           buffers.data(), offsets.data());
    // firstIndex, vertexOffset and firstInstance are all 0. The mesh's position inside the shared
    // buffers comes only from the bind offsets.
    if (drawable.indexed) {
        vkCmdBindIndexBuffer(commandBuffer, indexBuffer.vk, drawable.indexBufferOffset,
                             drawable.indexType);
        vkCmdDrawIndexed(commandBuffer, drawable.elementCount, drawable.instanceCount, 0, 0, 0);
    } else {
        vkCmdDraw(commandBuffer, drawable.elementCount, drawable.instanceCount, 0, 0);
    }
}

std::string toString(const BufferOffset& offset) {
    // Appended in place: GCC 12's optimiser sees a false overlapping copy in
    // "(" + std::string&& and warns (-Wrestrict).
    std::string text = "(";
    text.append(quoted(offset.name)).append(", ").append(toString(offset.hint)).append(", ")
        .append(std::to_string(offset.offset)).append(")");
    return text;
}

// For example, elementCount 3 and instanceCount 1 with no offsets and no index data give
// "Drawable(elementCount: 3, instanceCount: 1, bufferOffsets: @[])".
std::string toString(const Drawable& drawable) {
    std::string text = "Drawable(elementCount: " + std::to_string(drawable.elementCount) +
                       ", instanceCount: " + std::to_string(drawable.instanceCount) +
                       ", bufferOffsets: @[";
    for (size_t i = 0; i < drawable.bufferOffsets.size(); ++i) {
        if (i > 0) text += ", ";
        text += toString(drawable.bufferOffsets[i]);
    }
    text += "]";
    // The index fields are printed only for an indexed mesh, since they mean nothing otherwise.
    if (drawable.indexed) {
        text += ", indexType: " + toString(drawable.indexType) +
                ", indexBufferOffset: " + std::to_string(drawable.indexBufferOffset);
    }
    return text + ")";
}

}  // namespace orvelt
