// The baseline of the benchmarks that draw: triangles drawn into a window's swapchain by
// Vulkan calls written out by hand, with none of the engine's records, checks or tables in
// between. Two frames in flight, as the engine's renderer has. Only the window and the
// process-wide command pointers are the engine's: the pointers are Vulkan's own commands,
// filled once by the engine's loader.
#pragma once

#include <cstdint>
#include <vector>

#include "orvelt/core/vulkanapi.hpp"
#include "orvelt/platform/window.hpp"

namespace orvelt::bench {

struct BareSwapchain {
    VkSwapchainKHR vk = VK_NULL_HANDLE;
    VkExtent2D extent{};
    std::vector<VkImageView> views;
    std::vector<VkFramebuffer> framebuffers;
};

struct BareFrames {
    VkInstance instance = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    uint32_t family = 0;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    VkSurfaceFormatKHR format{};
    VkPresentModeKHR presentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkBuffer vertexBuffers[2] = {};  // positions, colours
    VkDeviceMemory vertexMemory[2] = {};
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer commands[2] = {};
    VkFence finished[2] = {};
    VkSemaphore acquired[2] = {};
    VkSemaphore rendered[2] = {};
    uint32_t slot = 0;
    uint32_t image = 0;
    uint32_t triangles = 0;
    BareSwapchain swapchain;
    int64_t replacements = 0;
};

// The triangles of the drawing benchmarks in normalised device coordinates, three
// positions each: the first large and centred, the others small and spread over the window.
std::vector<Vec3f> benchTriangles(uint32_t triangles);

// Loads the Vulkan library, makes an instance of its own with the window's surface, a
// device on the first GPU that draws and presents, the forward pass of the two shaders,
// the vertex buffers of `triangles` triangles in `color`, and a swapchain.
BareFrames makeBareFrames(const NativeWindow& window, const std::vector<uint32_t>& vertexSpirv,
                          const std::vector<uint32_t>& fragmentSpirv, uint32_t triangles, Vec4f color);

// One frame: acquire, record, submit, present; true when it was presented as it should.
// An image acquired as suboptimal is still drawn and presented. A failed or suboptimal
// frame then replaces the swapchain: the new one made from the old, the device idle, then
// the old one destroyed with its views and framebuffers.
bool drawBareFrame(BareFrames& frames);

void destroy(BareFrames& frames);

}  // namespace orvelt::bench
