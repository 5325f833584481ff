// Frames on a real X server through lavapipe: the forward render pass clears and draws a
// triangle, two frames in flight, and the swapchain follows the window through a resize
// and full screen. The validation layer watches all of it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "testing/deadline.hpp"
#include "testing/frame_session.hpp"
#include "testing/window_manager.hpp"
#include "testing/window_pixels.hpp"
#include "vulkan/gpu_fixture.hpp"

namespace orvelt::testing {
namespace {

bool near(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1; }

MATCHER_P(NearColor, expected, "") { return near(arg, expected); }

const Vec4f TRIANGLE_COLOR = {0.0f, 1.0f, 0.0f, 1.0f};
const Rgb CLEAR{srgbByte(CLEAR_COLOR[0]), srgbByte(CLEAR_COLOR[1]), srgbByte(CLEAR_COLOR[2])};
const Rgb GREEN{0, 255, 0};

class FramesTest : public GpuTest {
protected:
    // The points the picture is checked at, with the colour each must show: the triangle
    // spans the middle half, its centroid a sixth of the half-height below the centre.
    static std::vector<ColourAt> picture(uint32_t width, uint32_t height) {
        int w = static_cast<int>(width);
        int h = static_cast<int>(height);
        return {{{w / 2, h / 2 + h / 12}, GREEN}, {{5, 5}, CLEAR}, {{w - 5, h - 5}, CLEAR}, {{w / 2, h / 8}, CLEAR}};
    }

    static bool shows(uint32_t width, uint32_t height) {
        for (const auto& [point, colour] : picture(width, height)) {
            if (!near(pixelAt(gpu().window, point[0], point[1]), colour)) return false;
        }
        return true;
    }

    // Draws until the swapchain has the wanted size and `more` frames after that; the
    // configure events that bring the new size arrive when the X server gets round to it.
    static void drawUntilSize(TriangleFrames& frames, uint32_t width, uint32_t height, int more = 5) {
        int afterwards = 0;
        waitUntil(
            [&] {
                drawFrame(frames);
                syncWithServer(gpu().window);
                return frames.swapchain.dimension == TVec2<uint32_t>{width, height} && ++afterwards >= more;
            },
            PATIENCE, std::chrono::milliseconds(0));
        vkDeviceWaitIdle(frames.device.vk);
    }

    // Presented images reach the X server after the frame's work is done, so the picture
    // is waited for.
    static void expectPicture(uint32_t width, uint32_t height) {
        waitUntil([&] {
            syncWithServer(gpu().window);
            return shows(width, height);
        });
        for (const auto& [point, colour] : picture(width, height)) {
            EXPECT_THAT(pixelAt(gpu().window, point[0], point[1]), NearColor(colour))
                << "at (" << point[0] << ", " << point[1] << ")";
        }
    }
};

TEST_F(FramesTest, ClearColourAndTriangleArePresented) {
    TriangleFrames frames = makeTriangleFrames(gpu().device, 1, TRIANGLE_COLOR);
    EXPECT_EQ(frames.swapchain.dimension[0], 800u);
    EXPECT_EQ(frames.swapchain.dimension[1], 600u);
    EXPECT_EQ(srgbByte(0.01f), 25);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(drawFrame(frames)) << "frame " << i;
    vkDeviceWaitIdle(gpu().device.vk);
    EXPECT_EQ(frames.swapchain.framesRendered, 100);
    EXPECT_EQ(frames.replacements, 0);
    expectPicture(800, 600);
    destroy(frames);
}

TEST_F(FramesTest, ResizedWindowGetsANewSwapchainOfItsSize) {
    TriangleFrames frames = makeTriangleFrames(gpu().device, 1, TRIANGLE_COLOR);
    for (int i = 0; i < 50; ++i) drawFrame(frames);
    resizeWindow(gpu().window, 640, 480);
    drawUntilSize(frames, 640, 480, 100);
    EXPECT_EQ(frames.swapchain.dimension[0], 640u);
    EXPECT_EQ(frames.swapchain.dimension[1], 480u);
    EXPECT_GE(frames.failedAcquisitions + frames.failedPresentations, 1);
    EXPECT_GE(frames.replacements, 1);
    // Counted by the swapchain now in use, which was made after the resize.
    EXPECT_GE(frames.swapchain.framesRendered, 99);
    expectPicture(640, 480);

    resizeWindow(gpu().window, 800, 600);
    drawUntilSize(frames, 800, 600);
    expectPicture(800, 600);
    destroy(frames);
}

TEST_F(FramesTest, FullScreenUnderAWindowManager) {
    TriangleFrames frames = makeTriangleFrames(gpu().device, 1, TRIANGLE_COLOR);
    {
        WindowManager wm;
        ASSERT_TRUE(wm.running());
        for (int i = 0; i < 20; ++i) drawFrame(frames);
        fullscreen(gpu().window, true);
        drawUntilSize(frames, 1920, 1080);
        EXPECT_EQ(frames.swapchain.dimension[0], 1920u);
        EXPECT_EQ(frames.swapchain.dimension[1], 1080u);
        EXPECT_GE(frames.replacements, 1);
        expectPicture(1920, 1080);
        fullscreen(gpu().window, false);
        drawUntilSize(frames, 800, 600);
    }
    // Back to the size the other tests expect, without a window manager.
    resizeWindow(gpu().window, 800, 600);
    drawUntilSize(frames, 800, 600);
    EXPECT_EQ(frames.swapchain.dimension, (TVec2<uint32_t>{800, 600}));
    destroy(frames);
}

}  // namespace
}  // namespace orvelt::testing
