#pragma once
// The renderer: packs every registered scene into GPU buffers and per-mesh drawables, and
// draws it frame by frame into the window's swapchain, two frames in flight.
//
// A scene's vertex and index buffers are shared by all in-flight slots; its uniform
// buffers and descriptor sets exist once per slot (index = slot). Every attribute keeps the
// place and size it got at registration.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "orvelt/core/gpu_data.hpp"
#include "orvelt/core/matrix.hpp"
#include "orvelt/core/vulkanapi.hpp"
#include "orvelt/mesh.hpp"
#include "orvelt/scene.hpp"
#include "orvelt/support/tables.hpp"
#include "orvelt/vulkan/buffer.hpp"
#include "orvelt/vulkan/descriptor.hpp"
#include "orvelt/vulkan/device.hpp"
#include "orvelt/vulkan/drawable.hpp"
#include "orvelt/vulkan/pipeline.hpp"
#include "orvelt/vulkan/renderpass.hpp"
#include "orvelt/vulkan/swapchain.hpp"

namespace orvelt {

struct SceneData {
    // In the order in which the scene's walk found the meshes, which is the draw order.
    OrderedTable<MeshRef, Drawable> drawables;
    // Only hints for which the scene has vertex data have a buffer.
    VertexBuffers vertexBuffers;
    // A null handle when no mesh is indexed.
    Buffer indexBuffer;
    // Pipelines with uniforms: one buffer per in-flight slot.
    HashTable<VkPipeline, std::vector<Buffer>> uniformBuffers;
    TextureTable textures;
    HashTable<std::string, MemoryPerformanceHint> attributeLocation;
    // The vertex binding of an attribute, and its entry in every drawable's bufferOffsets.
    HashTable<std::string, int64_t> attributeBindingNumber;
    // The per-instance Mat4 input that receives the model transforms; empty for none.
    std::string transformAttribute;
    // The model transform last written into each mesh's transform attribute.
    HashTable<MeshRef, Mat4> entityTransformationCache;
    // One pool for the descriptor sets of all the scene's pipelines; null without pipelines.
    DescriptorPool descriptorPool;
    // One set per in-flight slot, for every pipeline.
    HashTable<VkPipeline, std::vector<DescriptorSet>> descriptorSets;
};

struct Renderer {
    Device device;
    VkSurfaceFormatKHR surfaceFormat{};
    RenderPass renderPass;
    Swapchain swapchain;
    // Scenes are told apart by name.
    HashTable<Scene, SceneData> scenedata;
};

// A renderer with a swapchain of 3 wanted images and 2 in-flight slots, and no scenes.
// Raises "Unable to create swapchain" when the surface gives none (a zero-sized window).
// For the whole process, before the swapchain is made: on glibc it fixes the C library's
// mmap threshold at its default of 128 KiB (mallopt M_MMAP_THRESHOLD), so that the
// allocator no longer raises it. A software driver takes each swapchain image, megabytes,
// from the C heap; with a rising threshold the images of later swapchains would stay in the
// heap after they are freed and resident memory would grow with every replacement. Every
// allocation of 128 KiB or more in the process is then mapped on its own; a program that
// sets its own threshold should set it after this call.
Renderer initRenderer(const Device& device, const RenderPass& renderPass);

// Registers the scene: completes every mesh with zeros for the vertex inputs it lacks,
// packs all meshes into one index buffer and one vertex buffer per memory hint, makes one
// drawable per mesh, uploads the textures and makes every pipeline's uniform buffers and
// descriptor sets. A non-empty transformAttribute names the per-instance Mat4F32 input that
// receives the model transforms.
void setupDrawableBuffers(Renderer& renderer, const Scene& scene,
                          const std::vector<ShaderAttribute>& vertexInput,
                          const std::vector<ShaderAttribute>& samplers,
                          const std::string& transformAttribute);

// Waits for the device to be idle, then destroys every registered scene's GPU objects, the
// render pass with its pipelines and the swapchain. The scenes stay in `scenedata`.
void destroy(Renderer& renderer);

// Advances every entity animation of the scene's tree by dt seconds.
void updateAnimations(Renderer& renderer, const Scene& scene, float dt);

// Recomputes the transform attribute of every mesh whose model transform (or instance
// transforms) changed, uploads every changed attribute that feeds a vertex input and
// empties the meshes' change records. Uploads wait until no submitted frame still reads the
// shared vertex buffers.
void updateMeshData(Renderer& renderer, const Scene& scene);

// Copies one attribute's bytes into its place in the scene's vertex buffer; nothing for an
// attribute that feeds no vertex input. Raises when the attribute has grown beyond the
// place it got at registration.
void refreshMeshAttributeData(SceneData& data, const MeshRef& mesh, const std::string& attribute);

// Writes the scene's shader globals, back to back in the order of each pipeline's uniforms,
// into the uniform buffers of the in-flight slot the next render draws with, once the
// frame that used that slot last has finished.
void updateUniformData(Renderer& renderer, const Scene& scene);

// Records, submits and presents one frame of the scene. When no image can be acquired or
// presenting fails, the swapchain is replaced by one made from it (the old one stays when
// none can be made).
void render(Renderer& renderer, const Scene& scene);

// ---- The pure steps of the scene set-up ----

// The meshes of the scene's tree in walk order (an entity before its children, an
// entity's components in table order), each given zeros for the vertex inputs it lacks and
// checked to hold every input in the input's kind.
std::vector<MeshRef> collectMeshes(const Scene& scene,
                                   const std::vector<ShaderAttribute>& vertexInput);

// The packing of the meshes into the scene's buffers: each vertex buffer holds its hint's
// attributes mesh by mesh, in vertex-input order, each starting at a multiple of 4 bytes;
// the index buffer holds the index lists in mesh order, each starting at a multiple of its
// index width. Sizes are 0 for a buffer that is not needed.
struct BufferLayout {
    std::vector<Drawable> drawables;  // one per mesh, in mesh order
    uint64_t vertexBufferSize[2] = {0, 0};  // indexed by MemoryPerformanceHint
    uint64_t indexBufferSize = 0;
};

BufferLayout layoutBuffers(const std::vector<MeshRef>& meshes,
                           const std::vector<ShaderAttribute>& vertexInput);

// Bytes of one index: 1, 2 or 4; 0 for a mesh without indices.
uint32_t indexWidth(MeshIndexType type);

// The pool sizes one pipeline needs: frames uniform buffers, then, with samplers, frames
// times the summed array counts (0 counting as 1) of combined image samplers.
std::vector<std::pair<VkDescriptorType, uint32_t>> descriptorPoolSizes(
    const std::vector<ShaderAttribute>& samplers, int64_t frames);

// The in-flight slot that the next render advances to.
int64_t nextInFlightSlot(const Swapchain& swapchain);

}  // namespace orvelt
