// The engine's renderer and frame calls on the software GPU, drawing into the window.

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "lumifray/shaders.hpp"
#include "orvelt/core/color.hpp"
#include "orvelt/core/matrix.hpp"
#include "orvelt/engine.hpp"
#include "orvelt/mesh.hpp"
#include "orvelt/scene.hpp"
#include "orvelt/vulkan/renderpass.hpp"
#include "testing/window_pixels.hpp"
#include "vulkan/gpu_fixture.hpp"

namespace orvelt::testing {

namespace {

// Dark enough to tell from every colour drawn.
const Vec4f CLEAR_COLOR = {0.0f, 0.0f, 0.0f, 1.0f};
// RED and BLUE match the mesh colours "FF0000FF" and "0000FFFF"; BLACK matches CLEAR_COLOR read
// back as 8-bit channels.
const Rgb BLACK{0, 0, 0};
const Rgb RED{255, 0, 0};
const Rgb BLUE{0, 0, 255};

// A new pass for each setRenderer call, built from the game's own shader code, so frames are drawn
// as the game draws them and cleared to CLEAR_COLOR.
RenderPass renderPass(const Device& device) {
    return simpleForwardRenderPass(device, lumifray::vertexCode(), lumifray::fragmentCode(), 2,
                                   VK_FORMAT_UNDEFINED, CLEAR_COLOR);
}

// Kept at namespace level because the wrapper below is a lambda without captures, which is what
// lets it be assigned to the function pointer; it records each destroyed swapchain in call order.
std::vector<VkSwapchainKHR> destroyedSwapchains;
// Saved so the wrapper can still destroy for real and the pointer can be put back afterwards.
PFN_vkDestroySwapchainKHR realDestroySwapchain = nullptr;

class EngineFrameTest : public GpuTest {
protected:
    // The engine borrows the fixture's device, instance and window, so the renderer and frame
    // calls run on the software GPU and draw into the window the pixels are read from.
    void SetUp() override {
        GpuTest::SetUp();
        engine.device = gpu().device;
        engine.instance = gpu().instance;
        engine.window = gpu().window;
    }

    // Draws again until every point shows its colour and returns the colours found; waiting for
    // the device after each frame makes sure the frame is finished before the window is read.
    std::vector<Rgb> renderUntil(const Scene& scene, const std::vector<ColourAt>& points) {
        return drawUntilColours(
            engine.window,
            [&] {
                renderScene(engine, scene);
                vkDeviceWaitIdle(engine.device.vk);
            },
            points);
    }

    Engine engine;
};

TEST_F(EngineFrameTest, ASecondRendererReplacesTheFirstAfterDestroyingIt) {
    realDestroySwapchain = vkDestroySwapchainKHR;
    vkDestroySwapchainKHR = [](VkDevice device, VkSwapchainKHR swapchain, const VkAllocationCallbacks* allocator) {
        destroyedSwapchains.push_back(swapchain);
        realDestroySwapchain(device, swapchain, allocator);
    };
    setRenderer(engine, renderPass(engine.device));
    ASSERT_TRUE(engine.renderer.has_value());
    VkSwapchainKHR first = engine.renderer->swapchain.vk;
    // The first renderer has nothing to replace, so no swapchain may have been destroyed yet.
    EXPECT_TRUE(destroyedSwapchains.empty());
    setRenderer(engine, renderPass(engine.device));
    // Restored before the checks, so a failing expectation does not leave the wrapper in place for
    // later tests.
    vkDestroySwapchainKHR = realDestroySwapchain;
    // Exactly one destruction, and it is the first renderer's swapchain, done by the second
    // setRenderer.
    EXPECT_EQ(destroyedSwapchains, std::vector<VkSwapchainKHR>{first});
    EXPECT_TRUE(valid(engine.renderer->swapchain.vk));
    destroy(*engine.renderer);
}

// Over the 800 x 600 window a unit square at the origin covers the centre and not the
// corner; moved by the view it covers the right edge instead.
TEST_F(EngineFrameTest, EachFrameUploadsChangedMeshesAndTheShaderGlobalsBeforeDrawing) {
    setRenderer(engine, renderPass(engine.device));
    MeshRef square = rect(1, 1, "FF0000FF");
    Scene scene = newScene("engine frame", newEntity("root", {{"mesh", square}}));
    addShaderGlobal(scene, "perspective", Unit4);
    addShaderGlobal(scene, "view", Unit4);
    addScene(engine, scene, lumifray::vertexInput(), {}, "transform");
    // The first input step moves the engine from Starting to Running before any frame is drawn.
    ASSERT_EQ(updateInputs(engine), EngineState::Running);

    updateAnimations(engine, scene, 0.25f);
    std::vector<ColourAt> points = {{{400, 300}, RED}, {{20, 20}, BLACK}};
    EXPECT_EQ(renderUntil(scene, points), (std::vector<Rgb>{RED, BLACK}));

    updateMeshData(*square, "color", std::vector<Vec4f>(4, hexToColorAlpha("0000FFFF")));
    // With the identity perspective, −1..1 spans the 800 pixels, so the shift of 0.9 moves the
    // origin to x = 400 + 0.9 × 400 = 760.
    setShaderGlobal(scene, "view", translate3d(0.9f, 0, 0));
    points = {{{400, 300}, BLACK}, {{760, 300}, BLUE}};
    EXPECT_EQ(renderUntil(scene, points), (std::vector<Rgb>{BLACK, BLUE}));
    destroy(*engine.renderer);
}

}  // namespace
}  // namespace orvelt::testing
