// The frame loop of the swapchain test program (acquire, record, submit, present) on the
// real display and driver, for 1 and for 100 triangles drawn one vkCmdDraw each. Reports
// frames per second and the share of the frame spent outside acquiring and presenting.
// Needs DISPLAY and a Vulkan driver; run by hand: build/release/bench/frame_loop

#include <benchmark/benchmark.h>

#include <chrono>

#include "testing/frame_session.hpp"
#include "orvelt/vulkan/instance.hpp"

// Last: Xlib's macros (None, Bool, Status) clash with names of the engine.
#include "orvelt/platform/linux/xlib.hpp"

namespace {

using Clock = std::chrono::steady_clock;

Clock::duration acquiring{};
Clock::duration presenting{};
PFN_vkAcquireNextImageKHR realAcquire = nullptr;
PFN_vkQueuePresentKHR realPresent = nullptr;

VKAPI_ATTR VkResult VKAPI_CALL timedAcquire(VkDevice d, VkSwapchainKHR s, uint64_t t, VkSemaphore sem, VkFence f,
                                            uint32_t* i) {
    auto start = Clock::now();
    VkResult result = realAcquire(d, s, t, sem, f, i);
    acquiring += Clock::now() - start;
    return result;
}

VKAPI_ATTR VkResult VKAPI_CALL timedPresent(VkQueue q, const VkPresentInfoKHR* info) {
    auto start = Clock::now();
    VkResult result = realPresent(q, info);
    presenting += Clock::now() - start;
    return result;
}

// The engine's bring-up outside debug mode: no validation layer, no messenger.
const orvelt::Device& device() {
    static const orvelt::Device up = [] {
        using namespace orvelt;
        loadXlib();
        loadVulkanLibrary();
        NativeWindow window = createWindow("frame loop");
        Instance instance = createInstance(VK_API_VERSION_1_3, {}, {}, window, "defaultVulkanInstance", "defaultEngine");
        PhysicalDevice physical = filterBestGraphics(getPhysicalDevices(instance));
        return createDevice(instance, physical, {}, {}, filterForGraphicsPresentationQueues(physical));
    }();
    return up;
}

void frameLoop(benchmark::State& state) {
    using namespace orvelt;
    using namespace orvelt::testing;
    TriangleFrames frames = makeTriangleFrames(device(), static_cast<uint32_t>(state.range(0)), {0.0f, 1.0f, 0.0f, 1.0f});
    for (int i = 0; i < 10; ++i) drawFrame(frames);

    realAcquire = vkAcquireNextImageKHR;
    realPresent = vkQueuePresentKHR;
    vkAcquireNextImageKHR = timedAcquire;
    vkQueuePresentKHR = timedPresent;
    acquiring = presenting = {};
    auto start = Clock::now();
    for (auto _ : state) drawFrame(frames);
    auto total = Clock::now() - start;
    vkAcquireNextImageKHR = realAcquire;
    vkQueuePresentKHR = realPresent;

    // Wall-clock figures: the driver renders on threads of its own.
    const double seconds = std::chrono::duration<double>(total).count();
    state.counters["fps"] = static_cast<double>(state.iterations()) / seconds;
    state.counters["outside_acquire_present"] =
        1.0 - std::chrono::duration<double>(acquiring + presenting).count() / seconds;
    state.counters["replacements"] = static_cast<double>(frames.replacements);
    destroy(frames);
}

BENCHMARK(frameLoop)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace
