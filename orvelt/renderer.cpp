/*
 * Turns scenes into GPU data and draws them. setupDrawableBuffers registers a scene once: it packs
 * every mesh's shader inputs into vertex buffers split by memory performance hint, gathers all
 * indices into one index buffer, uploads textures and makes per-pipeline uniform buffers and
 * descriptor sets, one per in-flight frame, all kept in renderer.scenedata. Each frame,
 * updateMeshData copies changed mesh data, updateUniformData fills the next slot's uniforms from
 * the scene's shader globals, and render records and presents the draws. All three need the scene
 * registered first. destroy releases everything after the device is idle.
 */
#include "orvelt/renderer.hpp"

#include <malloc.h>

#include <optional>

#include "orvelt/support/errors.hpp"
#include "orvelt/support/logging.hpp"
#include "orvelt/support/textform.hpp"
#include "orvelt/vulkan/image.hpp"
#include "orvelt/vulkan/syncing.hpp"

namespace orvelt {

namespace {

// Swapchain images asked for; IN_FLIGHT_FRAMES sets how many frames may be submitted before the
// oldest must finish, and so how many uniform buffers each pipeline gets.
constexpr uint32_t WANTED_IMAGES = 3;
constexpr int64_t IN_FLIGHT_FRAMES = 2;
constexpr uint32_t MAX_DESCRIPTOR_SETS = 1000;
// The two hints that can get a vertex buffer, in creation order; their values also index
// BufferLayout.vertexBufferSize and the offset array in layoutBuffers.
constexpr MemoryPerformanceHint HINTS[] = {MemoryPerformanceHint::PreferFastRead,
                                           MemoryPerformanceHint::PreferFastWrite};

// Rounds up to a multiple of a nonzero alignment: alignUp(13, 4) = 16 / 4 * 4 = 16, and
// alignUp(16, 4) stays 16.
uint64_t alignUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Exact element comparison, so any change at all counts as different; a NaN element never equals
// itself and always counts as changed.
bool sameElements(const Mat4& a, const Mat4& b) {
    for (size_t i = 0; i < 16; ++i) {
        if (!(a.data[i] == b.data[i])) return false;
    }
    return true;
}

// A software driver takes the swapchain images from the C heap, megabytes each. glibc
// raises its mmap threshold to the size of every mapped block that is freed, so after the
// first replacement the images of later swapchains come from the heap, whose freed room
// is kept rather than handed back: resident memory then grows with every replacement. A
// fixed threshold keeps large blocks mapped, and freeing one returns it to the system.
void keepLargeBlocksMapped() {
#ifdef __GLIBC__
    constexpr int GLIBC_DEFAULT_MMAP_THRESHOLD = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, GLIBC_DEFAULT_MMAP_THRESHOLD);
#endif
}

void checkRegistered(const Renderer& renderer, const Scene& scene, const char* where) {
    ORVELT_ASSERT(renderer.scenedata.contains(scene), where, "scene in renderer.scenedata");
}

// The entity a mesh belongs to; the walk's entity when the mesh's own link is gone.
const Entity& owner(const MeshRef& mesh, const EntityRef& walked) {
    std::shared_ptr<Entity> entity = mesh->entity.lock();
    return entity ? *entity : *walked;
}

void checkTransformAttribute(const std::vector<ShaderAttribute>& vertexInput,
                             const std::string& transformAttribute) {
    // An empty name means no transform attribute and no check; otherwise every input of that name
    // must be a per-instance Mat4, and at least one must exist.
    if (transformAttribute.empty()) return;
    bool hasTransformAttribute = false;
    for (const ShaderAttribute& input : vertexInput) {
        if (input.name != transformAttribute) continue;
        ORVELT_ASSERT(input.perInstance == true, "renderer(65, 16)", "input.perInstance == true",
                      toString(input));
        ORVELT_ASSERT(getDataType<Mat4>() == input.thetype, "renderer(66, 16)",
                      "getDataType[Mat4]() == input.thetype");
        hasTransformAttribute = true;
    }
    ORVELT_ASSERT(hasTransformAttribute, "renderer(68, 12)", "hasTransformAttribute");
}

// Until this returns, a submitted frame may still read the shared vertex buffers.
void waitForFramesInFlight(const Swapchain& swapchain) {
    for (const Fence& fence : swapchain.queueFinishedFence) wait(fence);
}

void logSceneBuffers(const SceneData& data) {
    // Returns before building any strings when Debug messages would be dropped; render calls this
    // for every pipeline in every frame.
    if (!logPasses(Level::Debug)) return;
    logMessage(Level::Debug, "Scene buffers:");
    for (const auto& entry : data.vertexBuffers) {
        logMessage(Level::Debug, "  " + toString(entry.key) + ": " + toString(entry.value));
    }
    logMessage(Level::Debug, "  Index buffer: " + toString(data.indexBuffer));
}

}  // namespace

// Bytes per index; None, which has no index data, gives 0.
uint32_t indexWidth(MeshIndexType type) {
    switch (type) {
        case MeshIndexType::Tiny:
            return 1;
        case MeshIndexType::Small:
            return 2;
        case MeshIndexType::Big:
            return 4;
        case MeshIndexType::None:
            break;
    }
    return 0;
}

// The slot after the current one, wrapping round: with 2 frames in flight, slot 1 is followed by
// 0.
int64_t nextInFlightSlot(const Swapchain& swapchain) {
    return (swapchain.currentInFlight + 1) % swapchain.inFlightFrames;
}

Renderer initRenderer(const Device& device, const RenderPass& renderPass) {
    ORVELT_ASSERT(valid(device.vk), "renderer(43, 10)", "device.vk.valid");
    ORVELT_ASSERT(valid(renderPass.vk), "renderer(44, 10)", "renderPass.vk.valid");
    Renderer renderer;
    renderer.device = device;
    renderer.renderPass = renderPass;
    renderer.surfaceFormat =
        filterSurfaceFormat(getSurfaceFormats(device.physicalDevice), VK_FORMAT_B8G8R8A8_SRGB,
                            VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
    std::optional<Queue> queue = firstGraphicsQueue(device);
    if (!queue) throw UnpackDefect("Can't obtain a value from a `none`");
    // Set before the first swapchain exists, so its images are already allocated under the fixed
    // threshold.
    keepLargeBlocksMapped();
    std::optional<Swapchain> swapchain =
        createSwapchain(device, renderPass.vk, renderer.surfaceFormat, queue->family,
                        WANTED_IMAGES, VK_PRESENT_MODE_MAILBOX_KHR, IN_FLIGHT_FRAMES,
                        VK_NULL_HANDLE);
    if (!swapchain) throw Exception("Unable to create swapchain");
    renderer.swapchain = *swapchain;
    return renderer;
}

// A mesh lacking data for a shader input gets it from initData, so afterwards each collected mesh
// has every input; a mesh whose data type differs from the shader's fails the assertion.
std::vector<MeshRef> collectMeshes(const Scene& scene,
                                   const std::vector<ShaderAttribute>& vertexInput) {
    std::vector<MeshRef> meshes;
    walkComponents<Mesh>(scene.root, [&](const EntityRef&, const MeshRef& mesh) {
        meshes.push_back(mesh);
        for (const ShaderAttribute& inputAttr : vertexInput) {
            if (!hasDataFor(*mesh, inputAttr.name)) initData(*mesh, inputAttr);
            ORVELT_ASSERT(dataType(*mesh, inputAttr.name) == inputAttr.thetype, "renderer(78, 14)",
                          "mesh.dataType(inputAttr.name) == inputAttr.thetype",
                          "mesh attribute " + inputAttr.name + " has type " +
                              toString(dataType(*mesh, inputAttr.name)) + " but shader expects " +
                              toString(inputAttr.thetype));
        }
    });
    return meshes;
}

BufferLayout layoutBuffers(const std::vector<MeshRef>& meshes,
                           const std::vector<ShaderAttribute>& vertexInput) {
    BufferLayout layout;
    // One running offset per memory performance hint, indexed by the hint's value, so each hint's
    // attributes are packed into their own buffer; the values must be 0 or 1.
    uint64_t offset[2] = {0, 0};
    uint64_t indexOffset = 0;
    for (const MeshRef& mesh : meshes) {
        Drawable drawable;
        drawable.mesh = mesh;
        drawable.instanceCount = mesh->instanceCount;
        for (const ShaderAttribute& input : vertexInput) {
            const auto hint = static_cast<size_t>(input.memoryPerformanceHint);
            const uint64_t n = dataSize(*mesh, input.name);
            // One entry per shader input, in vertexInput order, so entry k matches the binding
            // number k that setupDrawableBuffers records and refreshMeshAttributeData looks up.
            drawable.bufferOffsets.push_back({input.name, input.memoryPerformanceHint, offset[hint]});
            drawable.bufferSizes.push_back(n);
            // An empty attribute takes no room and moves nothing.
            if (n == 0) continue;
            // Each attribute starts on 4 bytes: a 36-byte position and an 18-byte color, both
            // PreferFastRead, sit at 0 and 36, and the next mesh's first attribute at alignUp(54,
            // 4) = 56.
            offset[hint] = alignUp(offset[hint] + n, 4);
        }
        if (mesh->indexType != MeshIndexType::None) {
            const uint32_t width = indexWidth(mesh->indexType);
            drawable.indexed = true;
            drawable.elementCount = indicesCount(*mesh);
            // Each mesh's indices start on a multiple of their own width: after 3 bytes of 1-byte
            // indices, 2-byte indices start at alignUp(3, 2) = 4.
            indexOffset = alignUp(indexOffset, width);
            drawable.indexBufferOffset = indexOffset;
            drawable.indexType = toVulkan(mesh->indexType);
            indexOffset += indexDataSize(*mesh);
            // Ends at the last indexed mesh, so it stays 0 when no mesh is indexed and no index
            // buffer gets made.
            layout.indexBufferSize = indexOffset;
        } else {
            drawable.elementCount = vertexCount(*mesh);
        }
        layout.drawables.push_back(std::move(drawable));
    }
    // Summed input by input; as every attribute but the last starts on 4 bytes, this
    // reaches the end of the last attribute placed above.
    for (const ShaderAttribute& input : vertexInput) {
        uint64_t& size = layout.vertexBufferSize[static_cast<size_t>(input.memoryPerformanceHint)];
        for (const MeshRef& mesh : meshes) size = alignUp(size, 4) + dataSize(*mesh, input.name);
    }
    return layout;
}

std::vector<std::pair<VkDescriptorType, uint32_t>> descriptorPoolSizes(
    const std::vector<ShaderAttribute>& samplers, int64_t frames) {
    // One uniform buffer descriptor per frame, plus one combined image sampler per texture per
    // frame; arrayCount 0 counts as one texture. With 2 frames, samplers of arrayCount 0 and 4
    // give 5 textures and 10 samplers.
    const auto n = static_cast<uint32_t>(frames);
    std::vector<std::pair<VkDescriptorType, uint32_t>> sizes = {
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, n}};
    if (!samplers.empty()) {
        uint32_t textures = 0;
        for (const ShaderAttribute& sampler : samplers) {
            textures += sampler.arrayCount == 0 ? 1 : sampler.arrayCount;
        }
        sizes.push_back({VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, n * textures});
    }
    return sizes;
}

void setupDrawableBuffers(Renderer& renderer, const Scene& scene,
                          const std::vector<ShaderAttribute>& vertexInput,
                          const std::vector<ShaderAttribute>& samplers,
                          const std::string& transformAttribute) {
    // Each scene can be registered only once.
    ORVELT_ASSERT(!renderer.scenedata.contains(scene), "renderer(56, 3)",
                  "not (scene in renderer.scenedata)");
    checkTransformAttribute(vertexInput, transformAttribute);
    SceneData data;
    data.transformAttribute = transformAttribute;

    const std::vector<MeshRef> meshes = collectMeshes(scene, vertexInput);
    const BufferLayout layout = layoutBuffers(meshes, vertexInput);
    const Device& device = renderer.device;

    // Buffers are made only for nonzero sizes: a scene without indexed meshes has no index buffer,
    // and a hint no attribute uses has no vertex buffer.
    if (layout.indexBufferSize > 0) {
        data.indexBuffer = createBuffer(device, layout.indexBufferSize,
                                        {VK_BUFFER_USAGE_INDEX_BUFFER_BIT}, false, true, true);
    }
    // Records each input's buffer hint and its position k in vertexInput; refreshMeshAttributeData
    // needs both to find an attribute's place.
    for (size_t k = 0; k < vertexInput.size(); ++k) {
        data.attributeLocation.set(vertexInput[k].name, vertexInput[k].memoryPerformanceHint);
        data.attributeBindingNumber.set(vertexInput[k].name, static_cast<int64_t>(k));
    }
    for (MemoryPerformanceHint hint : HINTS) {
        const uint64_t size = layout.vertexBufferSize[static_cast<size_t>(hint)];
        if (size == 0) continue;
        data.vertexBuffers.set(
            hint, createBuffer(device, size, {VK_BUFFER_USAGE_VERTEX_BUFFER_BIT},
                               hint == MemoryPerformanceHint::PreferFastWrite, true, true));
    }

    for (const Drawable& drawable : layout.drawables) {
        const Mesh& mesh = *drawable.mesh;
        for (const BufferOffset& place : drawable.bufferOffsets) {
            auto [address, n] = getRawData(mesh, place.name);
            // Attributes without data got a zero-size place and are skipped.
            if (address != nullptr && n > 0) {
                setData(data.vertexBuffers[place.hint], address, n, place.offset);
            }
        }
        if (drawable.indexed) {
            auto [address, n] = getRawIndexData(mesh);
            setData(data.indexBuffer, address, n, drawable.indexBufferOffset);
        }
        data.drawables.set(drawable.mesh, drawable);
    }

    for (const Material& material : getMaterials(scene)) {
        for (const auto& entry : material.textures) {
            // Textures are grouped by key across all materials; getOrInsert appends, so a key used
            // by two materials holds two textures.
            data.textures.getOrInsert(entry.key).push_back(uploadTexture(device, entry.value));
        }
    }

    const int64_t frames = renderer.swapchain.inFlightFrames;
    size_t pipelineCount = 0;
    for (const Subpass& subpass : renderer.renderPass.subpasses) {
        pipelineCount += subpass.pipelines.size();
    }
    // The pool covers every pipeline of every subpass: 3 pipelines, 2 frames and 5 textures give 3
    // * 2 = 6 uniform buffer and 3 * 10 = 30 sampler descriptors. Without pipelines no pool is
    // made.
    if (pipelineCount > 0) {
        auto sizes = descriptorPoolSizes(samplers, frames);
        for (auto& size : sizes) size.second *= static_cast<uint32_t>(pipelineCount);
        data.descriptorPool = createDescriptorSetPool(device, sizes, MAX_DESCRIPTOR_SETS);
    }
    for (const Subpass& subpass : renderer.renderPass.subpasses) {
        for (const Pipeline& pipeline : subpass.pipelines) {
            uint64_t uniformSize = 0;
            // Uniforms are packed back to back in the order uniforms(pipeline) gives, the same
            // order and sizes updateUniformData writes.
            for (const ShaderAttribute& u : uniforms(pipeline)) uniformSize += size(u, false);
            std::vector<Buffer> buffers;
            // A buffer per in-flight frame lets one frame's uniforms be written while another
            // frame still reads its own; a pipeline without uniforms keeps an empty list and has
            // no uniformBuffers entry.
            if (uniformSize > 0) {
                for (int64_t slot = 0; slot < frames; ++slot) {
                    buffers.push_back(createBuffer(device, uniformSize,
                                                   {VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT}, true,
                                                   true, true));
                }
                data.uniformBuffers.set(pipeline.vk, buffers);
            }
            std::vector<DescriptorSet> sets =
                setupDescriptors(pipeline, data.descriptorPool, buffers, data.textures, frames);
            for (const DescriptorSet& set : sets) writeDescriptorSet(set, 0);
            data.descriptorSets.set(pipeline.vk, std::move(sets));
        }
    }

    // Registered only after every step above has succeeded, so a throw leaves the scene
    // unregistered.
    renderer.scenedata.set(scene, std::move(data));
}

void destroy(Renderer& renderer) {
    // Submitted frames may still use what is destroyed here.
    if (valid(renderer.device.vk)) vkDeviceWaitIdle(renderer.device.vk);
    for (auto& entry : renderer.scenedata) {
        SceneData& data = entry.value;
        for (auto& vertexBuffer : data.vertexBuffers) {
            Buffer& buffer = vertexBuffer.value;
            ORVELT_ASSERT(valid(buffer.vk), "renderer(316, 14)", "buffer.vk.valid");
            destroy(buffer);
        }
        // The index buffer and descriptor pool exist only when setupDrawableBuffers made them, so
        // only valid ones are destroyed.
        if (valid(data.indexBuffer.vk)) destroy(data.indexBuffer);
        for (auto& uniform : data.uniformBuffers) {
            for (Buffer& buffer : uniform.value) {
                ORVELT_ASSERT(valid(buffer.vk), "renderer(323, 16)", "buffer.vk.valid");
                destroy(buffer);
            }
        }
        for (auto& texture : data.textures) {
            for (VulkanTexture& t : texture.value) destroy(t);
        }
        if (valid(data.descriptorPool.vk)) destroy(data.descriptorPool);
    }
    // Render pass and swapchain go last, after every scene's data.
    destroy(renderer.renderPass);
    destroy(renderer.swapchain);
}

void updateAnimations(Renderer&, const Scene& scene, float dt) {
    walkComponents<EntityAnimation>(
        scene.root, [dt](const EntityRef&, const std::shared_ptr<EntityAnimation>& animation) {
            update(*animation, dt);
        });
}

void refreshMeshAttributeData(SceneData& data, const MeshRef& mesh, const std::string& attribute) {
    ORVELT_LOG(Level::Debug, "Refreshing data on mesh " + toString(*mesh) + " for " + attribute);
    // Attributes that are not shader inputs have no place in the vertex buffers and are ignored.
    const MemoryPerformanceHint* hint = data.attributeLocation.find(attribute);
    if (hint == nullptr) return;
    auto [address, n] = getRawData(*mesh, attribute);
    const auto k = static_cast<size_t>(data.attributeBindingNumber[attribute]);
    const Drawable& drawable = data.drawables[mesh];
    // The room is the attribute's size at setup; smaller data goes at the same offset, and the old
    // bytes after it stay.
    const uint64_t room = drawable.bufferSizes[k];
    // More bytes would overwrite the next attribute in the shared buffer.
    if (n > room) {
        throw ValueError("Mesh attribute " + attribute + " has " + std::to_string(n) +
                         " bytes but its place in the vertex buffer holds " +
                         std::to_string(room));
    }
    if (n == 0) return;
    setData(data.vertexBuffers[*hint], address, n, drawable.bufferOffsets[k].offset);
}

void updateMeshData(Renderer& renderer, const Scene& scene) {
    checkRegistered(renderer, scene, "renderer(221, 10)");
    SceneData& data = renderer.scenedata[scene];
    bool framesFinished = false;
    walkComponents<Mesh>(scene.root, [&](const EntityRef& entity, const MeshRef& mesh) {
        // Each instance's transform is the entity's model transform times its instance transform,
        // rebuilt only when the model transform differs from the cached one or an instance
        // transform is dirty.
        if (!data.transformAttribute.empty()) {
            const Mat4 model = getModelTransform(owner(mesh, entity));
            const Mat4* cached = data.entityTransformationCache.find(mesh);
            // The dirty flag is asked (and so cleared) only when the model transform held.
            const bool unchanged = cached != nullptr && sameElements(*cached, model) &&
                                   !areInstanceTransformsDirty(*mesh);
            if (!unchanged) {
                std::vector<Mat4> transforms;
                transforms.reserve(mesh->instanceCount);
                for (uint32_t i = 0; i < mesh->instanceCount; ++i) {
                    transforms.push_back(model * getInstanceTransform(*mesh, i));
                }
                updateInstanceData(*mesh, data.transformAttribute, transforms);
                data.entityTransformationCache.set(mesh, model);
            }
        }
        for (const std::string& name : availableAttributes(*mesh)) {
            if (!hasDataChanged(*mesh, name)) continue;
            // Vertex buffers are shared by all frames, so every submitted frame must finish before
            // the first write; this waits at most once per call, and not at all when no changed
            // attribute is a shader input.
            if (!framesFinished && data.attributeLocation.contains(name)) {
                waitForFramesInFlight(renderer.swapchain);
                framesFinished = true;
            }
            refreshMeshAttributeData(data, mesh, name);
        }
        // Change flags are cleared for every mesh walked, including attributes that are not shader
        // inputs.
        clearDataChanged(*mesh);
    });
}

void updateUniformData(Renderer& renderer, const Scene& scene) {
    checkRegistered(renderer, scene, "renderer(246, 10)");
    SceneData& data = renderer.scenedata[scene];
    // Writes the uniform buffers of the slot after currentInFlight, after waiting on that slot's
    // fence so no submitted frame still reads them.
    const auto slot = static_cast<size_t>(nextInFlightSlot(renderer.swapchain));
    wait(renderer.swapchain.queueFinishedFence[slot]);
    for (const Subpass& subpass : renderer.renderPass.subpasses) {
        for (const Pipeline& pipeline : subpass.pipelines) {
            std::vector<Buffer>* buffers = data.uniformBuffers.find(pipeline.vk);
            if (buffers == nullptr || buffers->empty()) continue;
            Buffer& buffer = (*buffers)[slot];
            ORVELT_ASSERT(valid(buffer.vk), "renderer(251, 16)",
                          "renderer.scenedata[scene].uniformBuffers[pipeline.vk][\n"
                          "    renderer.swapchain.currentInFlight].vk.valid");
            uint64_t offset = 0;
            // Each uniform comes from the scene global of the same name at the running offset,
            // matching the packing used for uniformSize at setup; a missing or mistyped global
            // throws.
            for (const ShaderAttribute& u : uniforms(pipeline)) {
                const DataList* global = scene.shaderGlobals.find(u.name);
                if (global == nullptr) {
                    throw Exception("Uniform '" + u.name + "' not found in scene shaderGlobals");
                }
                if (global->thetype != u.thetype) {
                    throw Exception("Uniform '" + u.name + "' has wrong type " +
                                    toString(u.thetype) + ", required is " +
                                    toString(global->thetype));
                }
                auto [address, n] = getRawData(*global);
                if (n > 0) setData(buffer, address, n, offset);
                offset += n;
            }
        }
    }
}

void render(Renderer& renderer, const Scene& scene) {
    checkRegistered(renderer, scene, "renderer(263, 10)");
    SceneData& data = renderer.scenedata[scene];
    // No command buffer means the swapchain can't give a frame now; it is replaced and this frame
    // is skipped.
    std::optional<VkCommandBuffer> commandBuffer = nextFrame(renderer.swapchain);
    if (!commandBuffer) {
        replace(renderer.swapchain);
        return;
    }
    beginRenderCommands(*commandBuffer, renderer.renderPass, currentFramebuffer(renderer.swapchain));
    const std::vector<Subpass>& subpasses = renderer.renderPass.subpasses;
    // Read after nextFrame, so it is the slot of the frame being recorded, and its descriptor sets
    // point at that slot's uniform buffers.
    const auto slot = static_cast<size_t>(renderer.swapchain.currentInFlight);
    for (size_t i = 0; i < subpasses.size(); ++i) {
        const Subpass& subpass = subpasses[i];
        for (const Pipeline& pipeline : subpass.pipelines) {
            vkCmdBindPipeline(*commandBuffer, subpass.pipelineBindPoint, pipeline.vk);
            VkDescriptorSet set = data.descriptorSets[pipeline.vk][slot].vk;
            vkCmdBindDescriptorSets(*commandBuffer, subpass.pipelineBindPoint, pipeline.layout, 0, 1,
                                    &set, 0, nullptr);
            logSceneBuffers(data);
            // Every drawable of the scene is drawn with each pipeline.
            for (const auto& entry : data.drawables) {
                draw(*commandBuffer, entry.value, data.vertexBuffers, data.indexBuffer);
            }
        }
        // Advances between subpasses only, never after the last one.
        if (i + 1 < subpasses.size()) vkCmdNextSubpass(*commandBuffer, VK_SUBPASS_CONTENTS_INLINE);
    }
    endRenderCommands(*commandBuffer);
    // A failed swap also replaces the swapchain for later frames.
    if (!swap(renderer.swapchain)) replace(renderer.swapchain);
}

}  // namespace orvelt
