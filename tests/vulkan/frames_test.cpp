// Frames on a real X server through lavapipe: the forward render pass clears and draws a
// triangle, two frames in flight, and the swapchain follows the window through a resize
// and full screen. The validation layer watches all of it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "frame_session.hpp"
#include "vulkan/gpu_fixture.hpp"

// Last: Xlib's macros (None, Bool, Status) clash with names of the engine.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace orvelt::testing {
namespace {

struct Rgb {
    int r, g, b;
};

// The window's pixel as the X server holds it.
Rgb pixelAt(const NativeWindow& window, int x, int y) {
    XImage* image = XGetImage(window.display, window.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return {-1, -1, -1};
    unsigned long pixel = XGetPixel(image, 0, 0);
    Rgb rgb{static_cast<int>((pixel & image->red_mask) >> 16), static_cast<int>((pixel & image->green_mask) >> 8),
            static_cast<int>(pixel & image->blue_mask)};
    XDestroyImage(image);
    return rgb;
}

int srgbByte(float linear) {
    double encoded = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return static_cast<int>(std::lround(encoded * 255.0));
}

MATCHER_P(NearColor, expected, "") {
    return std::abs(arg.r - expected.r) <= 1 && std::abs(arg.g - expected.g) <= 1 && std::abs(arg.b - expected.b) <= 1;
}

void PrintTo(const Rgb& c, std::ostream* out) { *out << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

const Vec4f TRIANGLE_COLOR = {0.0f, 1.0f, 0.0f, 1.0f};

class FramesTest : public GpuTest {
protected:

    // Draws until the swapchain has the wanted size and `more` frames after that, at most
    // `limit` in all.
    static int drawUntilSize(TriangleFrames& frames, uint32_t width, uint32_t height, int limit, int more = 5) {
        int drawn = 0;
        int afterwards = 0;
        while (drawn < limit && afterwards < more) {
            drawFrame(frames);
            ++drawn;
            if (frames.swapchain.dimension[0] == width && frames.swapchain.dimension[1] == height) ++afterwards;
            // Lets the X server deliver configure events between frames.
            XSync(gpu().window.display, False);
        }
        vkDeviceWaitIdle(frames.device.vk);
        XSync(gpu().window.display, False);
        return drawn;
    }

    void expectPicture(uint32_t width, uint32_t height) {
        const Rgb clear{srgbByte(CLEAR_COLOR[0]), srgbByte(CLEAR_COLOR[1]), srgbByte(CLEAR_COLOR[2])};
        const Rgb green{0, 255, 0};
        int w = static_cast<int>(width);
        int h = static_cast<int>(height);
        // The triangle spans the middle half; its centroid lies a sixth of the half-height
        // below the centre.
        EXPECT_THAT(pixelAt(gpu().window, w / 2, h / 2 + h / 12), NearColor(green));
        EXPECT_THAT(pixelAt(gpu().window, 5, 5), NearColor(clear));
        EXPECT_THAT(pixelAt(gpu().window, w - 5, h - 5), NearColor(clear));
        EXPECT_THAT(pixelAt(gpu().window, w / 2, h / 8), NearColor(clear));
    }

};

TEST_F(FramesTest, ClearColourAndTriangleArePresented) {
    TriangleFrames frames = makeTriangleFrames(gpu().device, 1, TRIANGLE_COLOR);
    EXPECT_EQ(frames.swapchain.dimension[0], 800u);
    EXPECT_EQ(frames.swapchain.dimension[1], 600u);
    EXPECT_EQ(srgbByte(0.01f), 25);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(drawFrame(frames)) << "frame " << i;
    vkDeviceWaitIdle(gpu().device.vk);
    XSync(gpu().window.display, False);
    EXPECT_EQ(frames.swapchain.framesRendered, 100);
    EXPECT_EQ(frames.replacements, 0);
    expectPicture(800, 600);
    destroy(frames);
}

TEST_F(FramesTest, ResizedWindowGetsANewSwapchainOfItsSize) {
    TriangleFrames frames = makeTriangleFrames(gpu().device, 1, TRIANGLE_COLOR);
    for (int i = 0; i < 50; ++i) drawFrame(frames);
    XResizeWindow(gpu().window.display, gpu().window.window, 640, 480);
    XSync(gpu().window.display, False);
    drawUntilSize(frames, 640, 480, 300, 100);
    EXPECT_EQ(frames.swapchain.dimension[0], 640u);
    EXPECT_EQ(frames.swapchain.dimension[1], 480u);
    EXPECT_GE(frames.failedAcquisitions + frames.failedPresentations, 1);
    EXPECT_GE(frames.replacements, 1);
    // Counted by the swapchain now in use, which was made after the resize.
    EXPECT_GE(frames.swapchain.framesRendered, 99);
    expectPicture(640, 480);

    XResizeWindow(gpu().window.display, gpu().window.window, 800, 600);
    XSync(gpu().window.display, False);
    drawUntilSize(frames, 800, 600, 300, 100);
    expectPicture(800, 600);
    destroy(frames);
}

// A window manager on the display for the life of the object, stopped by its process id.
class WindowManager {
public:
    explicit WindowManager(Display* display) {
        char name[] = "jwm";
        char* argv[] = {name, nullptr};
        if (posix_spawnp(&pid_, "jwm", nullptr, nullptr, argv, environ) != 0) pid_ = 0;
        // It has taken over once it advertises itself on the root window.
        Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        for (int i = 0; pid_ != 0 && i < 200 && !advertised(display, check); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~WindowManager() {
        if (pid_ == 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool running() const { return pid_ != 0; }

private:
    static bool advertised(Display* display, Atom check) {
        Atom type;
        int format;
        unsigned long items = 0, rest;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType, &type, &format,
                           &items, &rest, &data);
        if (data) XFree(data);
        return items > 0;
    }
    pid_t pid_ = 0;
};

TEST_F(FramesTest, FullScreenUnderAWindowManager) {
    TriangleFrames frames = makeTriangleFrames(gpu().device, 1, TRIANGLE_COLOR);
    {
        WindowManager wm(gpu().window.display);
        ASSERT_TRUE(wm.running());
        for (int i = 0; i < 20; ++i) drawFrame(frames);
        fullscreen(gpu().window, true);
        drawUntilSize(frames, 1920, 1080, 300);
        EXPECT_EQ(frames.swapchain.dimension[0], 1920u);
        EXPECT_EQ(frames.swapchain.dimension[1], 1080u);
        EXPECT_GE(frames.replacements, 1);
        expectPicture(1920, 1080);
        fullscreen(gpu().window, false);
        drawUntilSize(frames, 800, 600, 100);
    }
    // Back to the size the other tests expect, without a window manager.
    XResizeWindow(gpu().window.display, gpu().window.window, 800, 600);
    XSync(gpu().window.display, False);
    drawUntilSize(frames, 800, 600, 100);
    EXPECT_EQ(frames.swapchain.dimension, (TVec2<uint32_t>{800, 600}));
    destroy(frames);
}

}  // namespace
}  // namespace orvelt::testing
