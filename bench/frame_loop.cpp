// The frame loop of the swapchain test program (acquire, record, submit, present) on the
// real display and driver, for 1 and for 100 triangles drawn one vkCmdDraw each, beside
// the same loop written bare on Vulkan (bare_vulkan.hpp): the same shaders, triangles and
// frames in flight, each in a window of its own. Batches of frames alternate between the
// two; each figure is the fastest batch's time per frame.
// Needs DISPLAY and a Vulkan driver; run by hand: build/release/bench/frame_loop

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <limits>
#include <string>

#include "bare_vulkan.hpp"
#include "testing/frame_session.hpp"
#include "orvelt/vulkan/instance.hpp"
#include "report.hpp"

// Last: Xlib's macros (None, Bool, Status) clash with names of the engine.
#include "orvelt/platform/linux/xlib.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int WARM_UP_FRAMES = 50;
constexpr int FRAMES_PER_BATCH = 100;
constexpr int ROUNDS = 30;
const orvelt::Vec4f GREEN = {0.0f, 1.0f, 0.0f, 1.0f};

// The two windows side by side: one covering the other would make presenting into it
// cheaper, and the comparison unfair.
void besideEachOther(const orvelt::NativeWindow& window, int column) {
    XMoveWindow(window.display, window.window, 40 + column * 860, 40);
    XSync(window.display, False);
}

// The engine's bring-up outside debug mode: no validation layer, no messenger.
const orvelt::Device& device() {
    static const orvelt::Device up = [] {
        using namespace orvelt;
        loadXlib();
        loadVulkanLibrary();
        NativeWindow window = createWindow("frame loop");
        besideEachOther(window, 0);
        Instance instance = createInstance(VK_API_VERSION_1_3, {}, {}, window, "defaultVulkanInstance", "defaultEngine");
        PhysicalDevice physical = filterBestGraphics(getPhysicalDevices(instance));
        return createDevice(instance, physical, {}, {}, filterForGraphicsPresentationQueues(physical));
    }();
    return up;
}

// Milliseconds per frame of one batch, by the wall clock: the driver renders on threads
// of its own. Each batch ends with the GPU idle, so that no batch leaves work to the next.
double batch(const std::function<void()>& frame, const std::function<void()>& idle) {
    const auto start = Clock::now();
    for (int i = 0; i < FRAMES_PER_BATCH; ++i) frame();
    idle();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / FRAMES_PER_BATCH;
}

void compare(uint32_t triangles, const std::string& figure) {
    using namespace orvelt;
    testing::TriangleFrames engine = testing::makeTriangleFrames(device(), triangles, GREEN);
    const NativeWindow bareWindow = createWindow("frame loop, bare");
    besideEachOther(bareWindow, 1);
    bench::BareFrames bare = bench::makeBareFrames(
        bareWindow, {std::begin(shaders::triangle_vert), std::end(shaders::triangle_vert)},
        {std::begin(shaders::triangle_frag), std::end(shaders::triangle_frag)}, triangles, GREEN);
    const auto engineFrame = [&] { testing::drawFrame(engine); };
    const auto engineIdle = [&] { vkDeviceWaitIdle(engine.device.vk); };
    const auto bareFrame = [&] { bench::drawBareFrame(bare); };
    const auto bareIdle = [&] { vkDeviceWaitIdle(bare.device); };
    for (int i = 0; i < WARM_UP_FRAMES; ++i) {
        engineFrame();
        bareFrame();
    }
    double engineBest = std::numeric_limits<double>::infinity();
    double bareBest = std::numeric_limits<double>::infinity();
    for (int round = 0; round < ROUNDS; ++round) {
        // Which loop goes first alternates too, so that neither always follows the other.
        if (round % 2 == 0) {
            engineBest = std::min(engineBest, batch(engineFrame, engineIdle));
            bareBest = std::min(bareBest, batch(bareFrame, bareIdle));
        } else {
            bareBest = std::min(bareBest, batch(bareFrame, bareIdle));
            engineBest = std::min(engineBest, batch(engineFrame, engineIdle));
        }
    }
    std::printf("%s: engine %.1f, bare %.1f frames per second; swapchain replacements: engine %lld, bare %lld\n",
                figure.c_str(), 1000.0 / engineBest, 1000.0 / bareBest, static_cast<long long>(engine.replacements),
                static_cast<long long>(bare.replacements));
    bench::printRow(figure, engineBest, bareBest, "ms per frame");
    testing::destroy(engine);
    bench::destroy(bare);
}

}  // namespace

int main() {
    compare(1, "frame loop 1 triangle");
    compare(100, "frame loop 100 triangles");
    return 0;
}
