/*
 * Draws a fixed set of triangles into an Xlib window's swapchain using direct Vulkan calls.
 * makeBareFrames runs the setup helpers in a fixed order, and each one fills fields of BareFrames
 * that later helpers read: instance and surface, then device and queue, surface format and present
 * mode, render pass, pipeline, vertex buffers, command buffers with fences and semaphores, and
 * finally the swapchain. drawBareFrame rotates through IN_FLIGHT slots, each owning a command
 * buffer, a fence and two semaphores, and re-records the slot's commands every frame. Swapchain
 * replacement happens inside drawBareFrame whenever acquire or present does not return plain
 * success. destroy waits for the device, then releases child objects before the device, and the
 * surface before the instance.
 */
#include "bare_vulkan.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "orvelt/core/vulkan_xlib_commands.hpp"

namespace orvelt::bench {

namespace {

// Sizes the slot loops and the slot rotation in drawBareFrame; the per-slot arrays in BareFrames
// (commands, finished, acquired, rendered) have exactly two entries, so this value cannot exceed 2
// without resizing them.
constexpr uint32_t IN_FLIGHT = 2;
// Only a request: createSwapchain raises it to the surface minimum and lowers it to a non-zero
// maximum, so a minimum of 4 gives 4 and a maximum of 2 gives 2.
constexpr uint32_t WANTED_IMAGES = 3;
// The single clear value for the render pass's one attachment, which loads with CLEAR; it is a
// dark, fully opaque grey.
constexpr VkClearValue CLEAR = {.color = {.float32 = {0.01f, 0.01f, 0.01f, 1.0f}}};

// The exception leaves makeBareFrames at whichever setup step failed, and the message names that
// step.
void require(bool condition, const char* what) {
    if (!condition) throw std::runtime_error(std::string("bare Vulkan: ") + what);
}

// Must run first: every later helper needs f.instance or f.surface, and the device search below
// queries present support against this surface.
void createInstanceAndSurface(BareFrames& f, const NativeWindow& window) {
    // The library must be loaded before vkCreateInstance can be called at all.
    loadVulkanLibrary();
    // Instance extensions needed by vkCreateXlibSurfaceKHR; enabledExtensionCount below is
    // hard-coded to this array's length of 2.
    const char* extensions[] = {"VK_KHR_surface", "VK_KHR_xlib_surface"};
    VkApplicationInfo app{.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO,
                          .pNext = nullptr,
                          .pApplicationName = "bare",
                          .applicationVersion = 0,
                          .pEngineName = "bare",
                          .engineVersion = 0,
                          .apiVersion = VK_API_VERSION_1_3};
    VkInstanceCreateInfo info{.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO,
                              .pNext = nullptr,
                              .flags = 0,
                              .pApplicationInfo = &app,
                              .enabledLayerCount = 0,
                              .ppEnabledLayerNames = nullptr,
                              .enabledExtensionCount = 2,
                              .ppEnabledExtensionNames = extensions};
    require(vkCreateInstance(&info, nullptr, &f.instance) == VK_SUCCESS, "vkCreateInstance");
    // These loads take the new instance, so they must come after vkCreateInstance and before the
    // first surface or swapchain call.
    loadVulkan(f.instance);
    loadExtension(f.instance, "VK_KHR_surface");
    loadExtension(f.instance, "VK_KHR_xlib_surface");
    // The swapchain commands are loaded here, but the extension itself is enabled on the device in
    // createDeviceAndQueue.
    loadExtension(f.instance, "VK_KHR_swapchain");
    VkXlibSurfaceCreateInfoKHR surfaceInfo{.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR,
                                           .pNext = nullptr,
                                           .flags = 0,
                                           .dpy = window.display,
                                           .window = window.window};
    require(vkCreateXlibSurfaceKHR(f.instance, &surfaceInfo, nullptr, &f.surface) == VK_SUCCESS,
            "vkCreateXlibSurfaceKHR");
}

// Picks the first physical device, in enumeration order, that has a queue family supporting both
// graphics and presentation to f.surface, then creates a device with one queue from that family
// and the swapchain extension.
void createDeviceAndQueue(BareFrames& f) {
    uint32_t count = 0;
    // Two-call enumeration: the first call reports only the count, the second fills a vector of
    // that size.
    vkEnumeratePhysicalDevices(f.instance, &count, nullptr);
    std::vector<VkPhysicalDevice> physicals(count);
    vkEnumeratePhysicalDevices(f.instance, &count, physicals.data());
    for (VkPhysicalDevice physical : physicals) {
        uint32_t families = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(physical, &families, nullptr);
        std::vector<VkQueueFamilyProperties> properties(families);
        vkGetPhysicalDeviceQueueFamilyProperties(physical, &families, properties.data());
        for (uint32_t i = 0; i < families; ++i) {
            VkBool32 presents = VK_FALSE;
            // Present support is queried per family against this particular surface, so a
            // graphics-capable family may still be rejected.
            vkGetPhysicalDeviceSurfaceSupportKHR(physical, i, f.surface, &presents);
            if ((properties[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) && presents) {
                f.physical = physical;
                f.family = i;
                break;
            }
        }
        // The break above exits only the family loop; without this check the outer loop would
        // continue, and a later GPU with a matching family would overwrite f.physical and
        // f.family.
        if (f.physical != VK_NULL_HANDLE) break;
    }
    // With zero GPUs, or none that matches, f.physical stays null and setup stops here.
    require(f.physical != VK_NULL_HANDLE, "no GPU that draws and presents");
    // queueInfo points at this value, so it has to stay alive until vkCreateDevice returns.
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO,
                                      .pNext = nullptr,
                                      .flags = 0,
                                      .queueFamilyIndex = f.family,
                                      .queueCount = 1,
                                      .pQueuePriorities = &priority};
    const char* swapchainExtension = "VK_KHR_swapchain";
    VkDeviceCreateInfo info{.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO,
                            .pNext = nullptr,
                            .flags = 0,
                            .queueCreateInfoCount = 1,
                            .pQueueCreateInfos = &queueInfo,
                            .enabledLayerCount = 0,
                            .ppEnabledLayerNames = nullptr,
                            .enabledExtensionCount = 1,
                            .ppEnabledExtensionNames = &swapchainExtension,
                            .pEnabledFeatures = nullptr};
    require(vkCreateDevice(f.physical, &info, nullptr, &f.device) == VK_SUCCESS, "vkCreateDevice");
    // Queue 0 is the only queue requested for this family (queueCount 1).
    vkGetDeviceQueue(f.device, f.family, 0, &f.queue);
}

// The format defaults to the first one listed and is replaced by BGRA8 sRGB with nonlinear sRGB
// colour space when the surface offers it. The present mode becomes mailbox if offered; otherwise
// it stays at the FIFO default set in BareFrames.
void chooseSurfaceFormatAndMode(BareFrames& f) {
    uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(f.physical, f.surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(f.physical, f.surface, &count, formats.data());
    // Without this check, formats[0] would index an empty vector when the surface reports no
    // formats.
    require(!formats.empty(), "no surface format");
    f.format = formats[0];
    for (const VkSurfaceFormatKHR& format : formats) {
        if (format.format == VK_FORMAT_B8G8R8A8_SRGB && format.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
            f.format = format;
    }
    // count is reused here; the first call overwrites it with the number of present modes.
    vkGetPhysicalDeviceSurfacePresentModesKHR(f.physical, f.surface, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(f.physical, f.surface, &count, modes.data());
    if (std::find(modes.begin(), modes.end(), VK_PRESENT_MODE_MAILBOX_KHR) != modes.end())
        f.presentMode = VK_PRESENT_MODE_MAILBOX_KHR;
}

// One colour attachment in the chosen surface format. It is cleared on load and stored, and its
// layout goes from UNDEFINED to present-ready. UNDEFINED lets earlier contents be discarded, which
// is acceptable because the clear overwrites every pixel.
void createRenderPass(BareFrames& f) {
    VkAttachmentDescription attachment{.flags = 0,
                                       .format = f.format.format,
                                       .samples = VK_SAMPLE_COUNT_1_BIT,
                                       .loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR,
                                       .storeOp = VK_ATTACHMENT_STORE_OP_STORE,
                                       .stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                       .stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE,
                                       .initialLayout = VK_IMAGE_LAYOUT_UNDEFINED,
                                       .finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR};
    VkAttachmentReference output{.attachment = 0, .layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{.flags = 0,
                                 .pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS,
                                 .inputAttachmentCount = 0,
                                 .pInputAttachments = nullptr,
                                 .colorAttachmentCount = 1,
                                 .pColorAttachments = &output,
                                 .pResolveAttachments = nullptr,
                                 .pDepthStencilAttachment = nullptr,
                                 .preserveAttachmentCount = 0,
                                 .pPreserveAttachments = nullptr};
    // Makes the pass's colour writes and its layout transition wait at the colour-output stage,
    // the same stage drawBareFrame names when waiting on the acquire semaphore. This keeps the
    // image from being written before the presentation engine releases it.
    VkSubpassDependency dependency{.srcSubpass = VK_SUBPASS_EXTERNAL,
                                   .dstSubpass = 0,
                                   .srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                   .dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                   .srcAccessMask = 0,
                                   .dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                                   .dependencyFlags = 0};
    VkRenderPassCreateInfo info{.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO,
                                .pNext = nullptr,
                                .flags = 0,
                                .attachmentCount = 1,
                                .pAttachments = &attachment,
                                .subpassCount = 1,
                                .pSubpasses = &subpass,
                                .dependencyCount = 1,
                                .pDependencies = &dependency};
    vkCreateRenderPass(f.device, &info, nullptr, &f.renderPass);
}

// codeSize is in bytes, so a 250-word SPIR-V vector gives 1000.
VkShaderModule shaderModule(VkDevice device, const std::vector<uint32_t>& spirv) {
    VkShaderModuleCreateInfo info{.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO,
                                  .pNext = nullptr,
                                  .flags = 0,
                                  .codeSize = spirv.size() * sizeof(uint32_t),
                                  .pCode = spirv.data()};
    VkShaderModule module = VK_NULL_HANDLE;
    vkCreateShaderModule(device, &info, nullptr, &module);
    return module;
}

// Positions (vec3) from binding 0 and colours (vec4) from binding 1, the state the
// engine's pipelines have: back faces culled, clockwise in front, alpha blending, dynamic
// viewport and scissor.
void createPipeline(BareFrames& f, const std::vector<uint32_t>& vertexSpirv, const std::vector<uint32_t>& fragmentSpirv) {
    // No descriptor sets and no push constants, so the shaders can read only the two vertex
    // inputs.
    VkPipelineLayoutCreateInfo layoutInfo{.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO,
                                          .pNext = nullptr,
                                          .flags = 0,
                                          .setLayoutCount = 0,
                                          .pSetLayouts = nullptr,
                                          .pushConstantRangeCount = 0,
                                          .pPushConstantRanges = nullptr};
    vkCreatePipelineLayout(f.device, &layoutInfo, nullptr, &f.layout);
    // Both modules are needed only while the pipeline is created and are destroyed right after it.
    VkShaderModule vertex = shaderModule(f.device, vertexSpirv);
    VkShaderModule fragment = shaderModule(f.device, fragmentSpirv);
    VkPipelineShaderStageCreateInfo stages[2] = {
        {.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
         .pNext = nullptr,
         .flags = 0,
         .stage = VK_SHADER_STAGE_VERTEX_BIT,
         .module = vertex,
         .pName = "main",
         .pSpecializationInfo = nullptr},
        {.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
         .pNext = nullptr,
         .flags = 0,
         .stage = VK_SHADER_STAGE_FRAGMENT_BIT,
         .module = fragment,
         .pName = "main",
         .pSpecializationInfo = nullptr}};
    // Two bindings read from separate buffers, with strides sizeof(Vec3f) and sizeof(Vec4f);
    // record binds f.vertexBuffers[0] and [1] in this same order.
    VkVertexInputBindingDescription bindings[2] = {{0, sizeof(Vec3f), VK_VERTEX_INPUT_RATE_VERTEX},
                                                   {1, sizeof(Vec4f), VK_VERTEX_INPUT_RATE_VERTEX}};
    // Location 0 takes three floats from binding 0 and location 1 takes four floats from binding
    // 1; the vertex shader must declare inputs at these locations.
    VkVertexInputAttributeDescription attributes[2] = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                                                       {1, 1, VK_FORMAT_R32G32B32A32_SFLOAT, 0}};
    VkPipelineVertexInputStateCreateInfo vertexInput{.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO,
                                                     .pNext = nullptr,
                                                     .flags = 0,
                                                     .vertexBindingDescriptionCount = 2,
                                                     .pVertexBindingDescriptions = bindings,
                                                     .vertexAttributeDescriptionCount = 2,
                                                     .pVertexAttributeDescriptions = attributes};
    VkPipelineInputAssemblyStateCreateInfo inputAssembly{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO,
        .pNext = nullptr,
        .flags = 0,
        .topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
        .primitiveRestartEnable = VK_FALSE};
    // The viewport and scissor pointers are null because both are dynamic state, but the counts of
    // 1 still fix how many record must set.
    VkPipelineViewportStateCreateInfo viewport{.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO,
                                               .pNext = nullptr,
                                               .flags = 0,
                                               .viewportCount = 1,
                                               .pViewports = nullptr,
                                               .scissorCount = 1,
                                               .pScissors = nullptr};
    // With back faces culled and clockwise triangles counted as front-facing, a triangle wound the
    // other way on screen is dropped; benchTriangles supplies clockwise ones.
    VkPipelineRasterizationStateCreateInfo rasterization{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO,
        .pNext = nullptr,
        .flags = 0,
        .depthClampEnable = VK_FALSE,
        .rasterizerDiscardEnable = VK_FALSE,
        .polygonMode = VK_POLYGON_MODE_FILL,
        .cullMode = VK_CULL_MODE_BACK_BIT,
        .frontFace = VK_FRONT_FACE_CLOCKWISE,
        .depthBiasEnable = VK_FALSE,
        .depthBiasConstantFactor = 0.0f,
        .depthBiasClamp = 0.0f,
        .depthBiasSlopeFactor = 0.0f,
        .lineWidth = 1.0f};
    VkPipelineMultisampleStateCreateInfo multisample{.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO,
                                                     .pNext = nullptr,
                                                     .flags = 0,
                                                     .rasterizationSamples = VK_SAMPLE_COUNT_1_BIT,
                                                     .sampleShadingEnable = VK_FALSE,
                                                     .minSampleShading = 1.0f,
                                                     .pSampleMask = nullptr,
                                                     .alphaToCoverageEnable = VK_FALSE,
                                                     .alphaToOneEnable = VK_FALSE};
    // Colour becomes src·a + dst·(1−a) and alpha is taken from the source. Example: red at a = 0.5
    // over the clear colour gives r = 0.5 + 0.01·0.5 = 0.505 and g = 0.005.
    VkPipelineColorBlendAttachmentState blend{
        .blendEnable = VK_TRUE,
        .srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA,
        .dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
        .colorBlendOp = VK_BLEND_OP_ADD,
        .srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE,
        .dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO,
        .alphaBlendOp = VK_BLEND_OP_ADD,
        .colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                          VK_COLOR_COMPONENT_A_BIT};
    VkPipelineColorBlendStateCreateInfo colorBlend{.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO,
                                                   .pNext = nullptr,
                                                   .flags = 0,
                                                   .logicOpEnable = VK_FALSE,
                                                   .logicOp = VK_LOGIC_OP_CLEAR,
                                                   .attachmentCount = 1,
                                                   .pAttachments = &blend,
                                                   .blendConstants = {0.0f, 0.0f, 0.0f, 0.0f}};
    // Keeping viewport and scissor dynamic means the pipeline does not depend on the swapchain
    // extent; record sets both from the current extent each frame, so a swapchain replacement
    // needs no new pipeline.
    VkDynamicState dynamicStates[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO,
                                             .pNext = nullptr,
                                             .flags = 0,
                                             .dynamicStateCount = 2,
                                             .pDynamicStates = dynamicStates};
    VkGraphicsPipelineCreateInfo info{.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO,
                                      .pNext = nullptr,
                                      .flags = 0,
                                      .stageCount = 2,
                                      .pStages = stages,
                                      .pVertexInputState = &vertexInput,
                                      .pInputAssemblyState = &inputAssembly,
                                      .pTessellationState = nullptr,
                                      .pViewportState = &viewport,
                                      .pRasterizationState = &rasterization,
                                      .pMultisampleState = &multisample,
                                      .pDepthStencilState = nullptr,
                                      .pColorBlendState = &colorBlend,
                                      .pDynamicState = &dynamic,
                                      .layout = f.layout,
                                      .renderPass = f.renderPass,
                                      .subpass = 0,
                                      .basePipelineHandle = VK_NULL_HANDLE,
                                      .basePipelineIndex = -1};
    // No pipeline cache is used, and exactly one pipeline is created into f.pipeline.
    vkCreateGraphicsPipelines(f.device, VK_NULL_HANDLE, 1, &info, nullptr, &f.pipeline);
    vkDestroyShaderModule(f.device, vertex, nullptr);
    vkDestroyShaderModule(f.device, fragment, nullptr);
}

// Fills f.vertexBuffers[index] and f.vertexMemory[index] with a buffer in the first memory type
// that is both host-visible and host-coherent, copies the data once, then unmaps. Coherent memory
// means no explicit flush is needed before the GPU reads it.
void createVertexBuffer(BareFrames& f, size_t index, const void* data, VkDeviceSize bytes) {
    VkBufferCreateInfo info{.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO,
                            .pNext = nullptr,
                            .flags = 0,
                            .size = bytes,
                            .usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                            .sharingMode = VK_SHARING_MODE_EXCLUSIVE,
                            .queueFamilyIndexCount = 0,
                            .pQueueFamilyIndices = nullptr};
    vkCreateBuffer(f.device, &info, nullptr, &f.vertexBuffers[index]);
    VkMemoryRequirements needs{};
    vkGetBufferMemoryRequirements(f.device, f.vertexBuffers[index], &needs);
    VkPhysicalDeviceMemoryProperties memory{};
    vkGetPhysicalDeviceMemoryProperties(f.physical, &memory);
    const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // The maximum value marks "no type found" and is tested by the require below.
    uint32_t type = std::numeric_limits<uint32_t>::max();
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        // Bit i of memoryTypeBits allows type i; for example, bits 0b0110 permit types 1 and 2,
        // and the first of those with both wanted flags is taken.
        if ((needs.memoryTypeBits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & wanted) == wanted) {
            type = i;
            break;
        }
    }
    require(type != std::numeric_limits<uint32_t>::max(), "no host-visible memory");
    VkMemoryAllocateInfo allocate{.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO,
                                  .pNext = nullptr,
                                  .allocationSize = needs.size,
                                  .memoryTypeIndex = type};
    // allocationSize is the driver's requirement, needs.size, which can be larger than bytes.
    vkAllocateMemory(f.device, &allocate, nullptr, &f.vertexMemory[index]);
    vkBindBufferMemory(f.device, f.vertexBuffers[index], f.vertexMemory[index], 0);
    void* mapped = nullptr;
    // Only the first `bytes` bytes are mapped and written, even if the allocation is larger.
    vkMapMemory(f.device, f.vertexMemory[index], 0, bytes, 0, &mapped);
    std::memcpy(mapped, data, bytes);
    vkUnmapMemory(f.device, f.vertexMemory[index]);
}

// The pool allows each command buffer to be reset on its own, which record relies on when it calls
// vkResetCommandBuffer for a single slot.
void createCommandsAndSync(BareFrames& f) {
    VkCommandPoolCreateInfo poolInfo{.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO,
                                     .pNext = nullptr,
                                     .flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT,
                                     .queueFamilyIndex = f.family};
    vkCreateCommandPool(f.device, &poolInfo, nullptr, &f.pool);
    VkCommandBufferAllocateInfo allocate{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
                                         .pNext = nullptr,
                                         .commandPool = f.pool,
                                         .level = VK_COMMAND_BUFFER_LEVEL_PRIMARY,
                                         .commandBufferCount = IN_FLIGHT};
    vkAllocateCommandBuffers(f.device, &allocate, f.commands);
    // Fences start signalled so that the first wait in drawBareFrame on each slot returns at once,
    // since no earlier submission exists to signal them.
    VkFenceCreateInfo fenceInfo{.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO,
                                .pNext = nullptr,
                                .flags = VK_FENCE_CREATE_SIGNALED_BIT};
    VkSemaphoreCreateInfo semaphoreInfo{.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, .pNext = nullptr, .flags = 0};
    for (uint32_t i = 0; i < IN_FLIGHT; ++i) {
        vkCreateFence(f.device, &fenceInfo, nullptr, &f.finished[i]);
        vkCreateSemaphore(f.device, &semaphoreInfo, nullptr, &f.acquired[i]);
        vkCreateSemaphore(f.device, &semaphoreInfo, nullptr, &f.rendered[i]);
    }
}

// Empty (a null handle) when the surface has no area.
BareSwapchain createSwapchain(const BareFrames& f, VkSwapchainKHR old) {
    // The current extent is taken directly from the surface capabilities; a minimised window
    // reports width or height 0, which leads to the early empty return below.
    VkSurfaceCapabilitiesKHR capabilities{};
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(f.physical, f.surface, &capabilities);
    BareSwapchain result;
    result.extent = capabilities.currentExtent;
    if (result.extent.width == 0 || result.extent.height == 0) return result;
    // A maxImageCount of 0 means the surface has no upper limit, so only the minimum is applied;
    // for example, min 2 with max 0 gives 3.
    uint32_t images = std::max(WANTED_IMAGES, capabilities.minImageCount);
    if (capabilities.maxImageCount != 0) images = std::min(images, capabilities.maxImageCount);
    // Passing the old swapchain lets the driver reuse its resources; the caller still has to
    // destroy the old one afterwards.
    VkSwapchainCreateInfoKHR info{.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR,
                                  .pNext = nullptr,
                                  .flags = 0,
                                  .surface = f.surface,
                                  .minImageCount = images,
                                  .imageFormat = f.format.format,
                                  .imageColorSpace = f.format.colorSpace,
                                  .imageExtent = result.extent,
                                  .imageArrayLayers = 1,
                                  .imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                                  .imageSharingMode = VK_SHARING_MODE_EXCLUSIVE,
                                  .queueFamilyIndexCount = 0,
                                  .pQueueFamilyIndices = nullptr,
                                  .preTransform = capabilities.currentTransform,
                                  .compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR,
                                  .presentMode = f.presentMode,
                                  .clipped = VK_TRUE,
                                  .oldSwapchain = old};
    // On failure an empty BareSwapchain is returned, so callers can test for failure only through
    // a null vk.
    if (vkCreateSwapchainKHR(f.device, &info, nullptr, &result.vk) != VK_SUCCESS) return BareSwapchain{};
    uint32_t count = 0;
    vkGetSwapchainImagesKHR(f.device, result.vk, &count, nullptr);
    std::vector<VkImage> handles(count);
    vkGetSwapchainImagesKHR(f.device, result.vk, &count, handles.data());
    // One view and one framebuffer are made per image, in the order the driver lists the images,
    // so the image index from vkAcquireNextImageKHR selects the matching framebuffer in record.
    for (VkImage image : handles) {
        VkImageViewCreateInfo viewInfo{.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO,
                                       .pNext = nullptr,
                                       .flags = 0,
                                       .image = image,
                                       .viewType = VK_IMAGE_VIEW_TYPE_2D,
                                       .format = f.format.format,
                                       .components = {},
                                       .subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1}};
        VkImageView view = VK_NULL_HANDLE;
        vkCreateImageView(f.device, &viewInfo, nullptr, &view);
        result.views.push_back(view);
        VkFramebufferCreateInfo framebufferInfo{.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO,
                                                .pNext = nullptr,
                                                .flags = 0,
                                                .renderPass = f.renderPass,
                                                .attachmentCount = 1,
                                                .pAttachments = &view,
                                                .width = result.extent.width,
                                                .height = result.extent.height,
                                                .layers = 1};
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
        vkCreateFramebuffer(f.device, &framebufferInfo, nullptr, &framebuffer);
        result.framebuffers.push_back(framebuffer);
    }
    return result;
}

// Framebuffers go first because they reference the views, and the views before the swapchain that
// owns their images. The struct is then emptied so no stale handles remain in it.
void destroySwapchain(const BareFrames& f, BareSwapchain& swapchain) {
    for (VkFramebuffer framebuffer : swapchain.framebuffers) vkDestroyFramebuffer(f.device, framebuffer, nullptr);
    for (VkImageView view : swapchain.views) vkDestroyImageView(f.device, view, nullptr);
    vkDestroySwapchainKHR(f.device, swapchain.vk, nullptr);
    swapchain = BareSwapchain{};
}

// Keeps the current swapchain if a new one cannot be made, for example while the window has zero
// area, so the next frame acquires from the old one again. Only a successful swap increments
// f.replacements.
void replaceSwapchain(BareFrames& f) {
    BareSwapchain fresh = createSwapchain(f, f.swapchain.vk);
    if (fresh.vk == VK_NULL_HANDLE) return;
    BareSwapchain old = f.swapchain;
    f.swapchain = fresh;
    // Work still in flight may use the old framebuffers and images, so the device must be idle
    // before they are destroyed.
    vkDeviceWaitIdle(f.device);
    destroySwapchain(f, old);
    ++f.replacements;
}

// Re-records the slot's buffer from scratch every frame: one render pass on the acquired image's
// framebuffer, a viewport and scissor covering the whole extent, both vertex buffers bound, then
// the draws.
void record(const BareFrames& f, VkCommandBuffer commands) {
    // f.image must already hold the acquired index, because the framebuffer below is chosen by it.
    vkResetCommandBuffer(commands, 0);
    VkCommandBufferBeginInfo begin{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO,
                                   .pNext = nullptr,
                                   .flags = 0,
                                   .pInheritanceInfo = nullptr};
    vkBeginCommandBuffer(commands, &begin);
    const VkExtent2D extent = f.swapchain.extent;
    VkRenderPassBeginInfo pass{.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO,
                               .pNext = nullptr,
                               .renderPass = f.renderPass,
                               .framebuffer = f.swapchain.framebuffers[f.image],
                               .renderArea = {{0, 0}, extent},
                               .clearValueCount = 1,
                               .pClearValues = &CLEAR};
    vkCmdBeginRenderPass(commands, &pass, VK_SUBPASS_CONTENTS_INLINE);
    VkViewport viewport{0.0f, 0.0f, float(extent.width), float(extent.height), 0.0f, 1.0f};
    vkCmdSetViewport(commands, 0, 1, &viewport);
    VkRect2D scissor{{0, 0}, extent};
    vkCmdSetScissor(commands, 0, 1, &scissor);
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, f.pipeline);
    const VkDeviceSize offsets[2] = {0, 0};
    vkCmdBindVertexBuffers(commands, 0, 2, f.vertexBuffers, offsets);
    // One draw per triangle rather than a single draw of 3·triangles vertices; with triangles = 3
    // the draws start at vertices 0, 3 and 6.
    for (uint32_t i = 0; i < f.triangles; ++i) vkCmdDraw(commands, 3, 1, 3 * i, 0);
    vkCmdEndRenderPass(commands);
    vkEndCommandBuffer(commands);
}

}  // namespace

// Always begins with the large centred triangle. Triangle i ≥ 1 is placed on a 10×10 grid of step
// 0.18 starting at −0.9, column i%10 and row (i/10)%10, so i = 23 lands at (−0.36, −0.54) and
// indices 100 apart overlap. A count of 0 still returns three positions.
std::vector<Vec3f> benchTriangles(uint32_t triangles) {
    // Clockwise on the screen (y grows downwards), so the back-face culling keeps them.
    std::vector<Vec3f> positions = {{0.0f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
    for (uint32_t i = 1; i < triangles; ++i) {
        const float x = -0.9f + 0.18f * static_cast<float>(i % 10);
        const float y = -0.9f + 0.18f * static_cast<float>((i / 10) % 10);
        // The apex is at (x, y) and the base 0.05 below it, listed right then left, which is
        // clockwise with y pointing down, matching the first triangle.
        positions.insert(positions.end(), {{x, y, 0.0f}, {x + 0.05f, y + 0.05f, 0.0f}, {x - 0.05f, y + 0.05f, 0.0f}});
    }
    return positions;
}

// The helpers run in dependency order: the render pass needs the format, the pipeline needs the
// render pass, the command pool needs the queue family, and the swapchain's framebuffers need the
// render pass.
BareFrames makeBareFrames(const NativeWindow& window, const std::vector<uint32_t>& vertexSpirv,
                          const std::vector<uint32_t>& fragmentSpirv, uint32_t triangles, Vec4f color) {
    BareFrames f;
    f.triangles = triangles;
    createInstanceAndSurface(f, window);
    createDeviceAndQueue(f);
    chooseSurfaceFormatAndMode(f);
    createRenderPass(f);
    createPipeline(f, vertexSpirv, fragmentSpirv);
    const std::vector<Vec3f> positions = benchTriangles(triangles);
    // Every vertex gets the same colour, one Vec4f per position, so both buffers hold the same
    // number of elements.
    const std::vector<Vec4f> colors(positions.size(), color);
    createVertexBuffer(f, 0, positions.data(), positions.size() * sizeof(Vec3f));
    createVertexBuffer(f, 1, colors.data(), colors.size() * sizeof(Vec4f));
    createCommandsAndSync(f);
    // The first swapchain has no predecessor to reuse.
    f.swapchain = createSwapchain(f, VK_NULL_HANDLE);
    // A window with zero area at startup stops setup here, because createSwapchain returns an
    // empty swapchain in that case.
    require(f.swapchain.vk != VK_NULL_HANDLE, "no swapchain");
    return f;
}

// Returns false both when no frame was shown and when a frame was shown but the swapchain had to
// be replaced afterwards.
bool drawBareFrame(BareFrames& f) {
    // The slot advances before use, so the first frame uses slot 1, and with IN_FLIGHT = 2 the
    // slots then alternate 0, 1, 0, and so on.
    f.slot = (f.slot + 1) % IN_FLIGHT;
    // Blocks until the GPU has finished the last submission from this slot, so its command buffer
    // and semaphores can be reused.
    vkWaitForFences(f.device, 1, &f.finished[f.slot], VK_FALSE, std::numeric_limits<uint64_t>::max());
    // Writes the acquired image index into f.image, which record and the present info both read.
    const VkResult acquired = vkAcquireNextImageKHR(f.device, f.swapchain.vk, std::numeric_limits<uint64_t>::max(),
                                                    f.acquired[f.slot], VK_NULL_HANDLE, &f.image);
    // A suboptimal image is still acquired: it is drawn and presented, and the swapchain is
    // replaced after it.
    if (acquired != VK_SUCCESS && acquired != VK_SUBOPTIMAL_KHR) {
        // This path returns before the fence reset, so the slot's fence stays signalled and the
        // next wait on it does not block.
        replaceSwapchain(f);
        return false;
    }
    // The fence is reset only after a successful acquire; resetting it before a failed acquire
    // would leave nothing to signal it, and the next wait on this slot would never return.
    vkResetFences(f.device, 1, &f.finished[f.slot]);
    VkCommandBuffer commands = f.commands[f.slot];
    record(f, commands);
    // This matches the subpass dependency's source stage, so only colour output waits for the
    // acquired image.
    const VkPipelineStageFlags stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo submit{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO,
                        .pNext = nullptr,
                        .waitSemaphoreCount = 1,
                        .pWaitSemaphores = &f.acquired[f.slot],
                        .pWaitDstStageMask = &stage,
                        .commandBufferCount = 1,
                        .pCommandBuffers = &commands,
                        .signalSemaphoreCount = 1,
                        .pSignalSemaphores = &f.rendered[f.slot]};
    // The fence is signalled when this submission completes, and the wait at the top of a later
    // frame using this slot depends on that.
    vkQueueSubmit(f.queue, 1, &submit, f.finished[f.slot]);
    VkPresentInfoKHR present{.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR,
                             .pNext = nullptr,
                             .waitSemaphoreCount = 1,
                             .pWaitSemaphores = &f.rendered[f.slot],
                             .swapchainCount = 1,
                             .pSwapchains = &f.swapchain.vk,
                             .pImageIndices = &f.image,
                             .pResults = nullptr};
    // Presentation waits on this slot's rendered semaphore, which the submission above signals.
    const VkResult presented = vkQueuePresentKHR(f.queue, &present);
    // A suboptimal acquire, or any present result other than success, triggers replacement after
    // the frame has already been shown. For example, an acquire returning SUBOPTIMAL followed by a
    // successful present still replaces the swapchain and returns false.
    if (acquired != VK_SUCCESS || presented != VK_SUCCESS) {
        replaceSwapchain(f);
        return false;
    }
    return true;
}

// Waits for the device first so that no fence, semaphore, buffer or framebuffer is still in use,
// then destroys children before their parents: everything made from the device before the device,
// and the surface before the instance.
void destroy(BareFrames& f) {
    vkDeviceWaitIdle(f.device);
    destroySwapchain(f, f.swapchain);
    for (uint32_t i = 0; i < IN_FLIGHT; ++i) {
        vkDestroyFence(f.device, f.finished[i], nullptr);
        vkDestroySemaphore(f.device, f.acquired[i], nullptr);
        vkDestroySemaphore(f.device, f.rendered[i], nullptr);
    }
    vkDestroyCommandPool(f.device, f.pool, nullptr);
    // These are the two vertex buffers, positions and colours, each with its own memory; the
    // buffer is destroyed before its memory is freed.
    for (size_t i = 0; i < 2; ++i) {
        vkDestroyBuffer(f.device, f.vertexBuffers[i], nullptr);
        vkFreeMemory(f.device, f.vertexMemory[i], nullptr);
    }
    vkDestroyPipeline(f.device, f.pipeline, nullptr);
    vkDestroyPipelineLayout(f.device, f.layout, nullptr);
    vkDestroyRenderPass(f.device, f.renderPass, nullptr);
    // The device goes only after every object created from it has been destroyed above.
    vkDestroyDevice(f.device, nullptr);
    vkDestroySurfaceKHR(f.instance, f.surface, nullptr);
    vkDestroyInstance(f.instance, nullptr);
}

}  // namespace orvelt::bench
