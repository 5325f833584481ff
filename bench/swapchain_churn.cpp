// Resident memory across swapchain replacements: the window is resized, frames are drawn
// until the swapchain has been replaced for the new size, then one more frame; after a
// warm-up the growth of VmRSS is divided by the replacements made. For the engine's
// renderer, for the bare loop of bare_vulkan.hpp on the same driver, and for the bare loop
// once more with glibc's mmap threshold fixed; each in a process of its own, one after the
// other, so that none sees another's heap or driver state.
// Needs DISPLAY and a Vulkan driver: build/release/bench/swapchain_churn [replacements]

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "bare_vulkan.hpp"
#include "orvelt/mesh.hpp"
#include "orvelt/renderer.hpp"
#include "orvelt/scene.hpp"
#include "orvelt/vulkan/instance.hpp"
#include "report.hpp"
#include "vulkan/frame_shaders.hpp"

// Last: Xlib's macros (None, Bool, Status) clash with names of the engine.
#include "orvelt/platform/linux/xlib.hpp"

namespace {

using namespace orvelt;

constexpr int64_t WARM_UP = 20;
constexpr auto PATIENCE = std::chrono::seconds(30);

const std::vector<uint32_t> VERTEX_SPIRV(std::begin(shaders::triangle_vert), std::end(shaders::triangle_vert));
const std::vector<uint32_t> FRAGMENT_SPIRV(std::begin(shaders::triangle_frag), std::end(shaders::triangle_frag));
const Vec4f GREEN = {0.0f, 1.0f, 0.0f, 1.0f};

int64_t residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
    }
    return 0;
}

// What the churn needs of a way of drawing: a frame, and a handle that changes with every
// replacement of the swapchain.
struct Drawer {
    std::function<void()> frame;
    std::function<VkSwapchainKHR()> swapchain;
};

// Sizes from a fixed sequence, the same for both runs, always other than the current one.
class Sizes {
public:
    WindowSize next() {
        WindowSize s;
        do {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            s = {int64_t(400 + (state >> 33) % 800), int64_t(300 + (state >> 17) % 600)};
        } while (s == last);
        last = s;
        return s;
    }

private:
    uint64_t state = 12345;
    WindowSize last{800, 600};
};

void fail(const char* what) {
    std::fprintf(stderr, "swapchain churn: %s\n", what);
    std::exit(1);
}

// Resizes the window, waits until the server reports the new size, then draws until the
// swapchain has been replaced and draws one frame more.
void replaceOnce(const NativeWindow& window, Drawer& drawer, Sizes& sizes) {
    const WindowSize wanted = sizes.next();
    XResizeWindow(window.display, window.window, unsigned(wanted.width), unsigned(wanted.height));
    XSync(window.display, False);
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (size(window) != wanted) {
        if (std::chrono::steady_clock::now() > deadline) fail("the window was not resized");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The window's events would pile up in the client's queue and count as growth.
    pendingEvents(window);
    const VkSwapchainKHR before = drawer.swapchain();
    while (drawer.swapchain() == before) {
        if (std::chrono::steady_clock::now() > deadline) fail("the swapchain was not replaced");
        drawer.frame();
    }
    drawer.frame();
}

double churn(const NativeWindow& window, Drawer drawer, int64_t replacements) {
    Sizes sizes;
    for (int i = 0; i < 10; ++i) drawer.frame();
    for (int64_t i = 0; i < WARM_UP; ++i) replaceOnce(window, drawer, sizes);
    const int64_t start = residentKiB();
    for (int64_t i = 0; i < replacements; ++i) replaceOnce(window, drawer, sizes);
    return double(residentKiB() - start) / double(replacements);
}

ShaderCode shaderCode(const std::vector<uint32_t>& spirv, VkShaderStageFlagBits stage,
                      std::vector<ShaderAttribute> inputs, std::vector<ShaderAttribute> outputs) {
    return ShaderCode{.binary = spirv,
                      .stage = stage,
                      .entrypoint = "main",
                      .inputs = std::move(inputs),
                      .uniforms = {},
                      .samplers = {},
                      .outputs = std::move(outputs)};
}

// The engine as the game drives it outside debug mode: its instance and device, the
// forward pass, the renderer with one registered scene, and per frame the mesh update,
// the uniform update and render.
double engineChurn(int64_t replacements) {
    loadXlib();
    loadVulkanLibrary();
    const NativeWindow window = createWindow("swapchain churn");
    const Instance instance =
        createInstance(VK_API_VERSION_1_3, {}, {}, window, "defaultVulkanInstance", "defaultEngine");
    const PhysicalDevice physical = filterBestGraphics(getPhysicalDevices(instance));
    const Device device = createDevice(instance, physical, {}, {}, filterForGraphicsPresentationQueues(physical));
    const ShaderCode vertex =
        shaderCode(VERTEX_SPIRV, VK_SHADER_STAGE_VERTEX_BIT,
                   {{.name = "position", .thetype = DataType::Vec3F32}, {.name = "color", .thetype = DataType::Vec4F32}},
                   {{.name = "fragColor", .thetype = DataType::Vec4F32}});
    const ShaderCode fragment = shaderCode(FRAGMENT_SPIRV, VK_SHADER_STAGE_FRAGMENT_BIT,
                                           {{.name = "fragColor", .thetype = DataType::Vec4F32}},
                                           {{.name = "outColor", .thetype = DataType::Vec4F32}});
    Renderer renderer =
        initRenderer(device, simpleForwardRenderPass(device, vertex, fragment, 2, VK_FORMAT_UNDEFINED, {}));
    const Scene scene = newScene("churn", newEntity("root", {{"mesh", rect(1.0f, 1.0f, "00FF00FF")}}));
    setupDrawableBuffers(renderer, scene, vertex.inputs, {}, "");
    Drawer drawer{.frame =
                      [&] {
                          updateMeshData(renderer, scene);
                          updateUniformData(renderer, scene);
                          render(renderer, scene);
                      },
                  .swapchain = [&] { return renderer.swapchain.vk; }};
    const double growth = churn(window, drawer, replacements);
    destroy(renderer);
    return growth;
}

double bareChurn(int64_t replacements) {
    loadXlib();
    const NativeWindow window = createWindow("swapchain churn");
    bench::BareFrames frames = bench::makeBareFrames(window, VERTEX_SPIRV, FRAGMENT_SPIRV, 1, GREEN);
    Drawer drawer{.frame = [&] { bench::drawBareFrame(frames); }, .swapchain = [&] { return frames.swapchain.vk; }};
    const double growth = churn(window, drawer, replacements);
    destroy(frames);
    return growth;
}

// Runs `measure` in a child process and hands back what it returned.
double inChild(const std::function<double()>& measure) {
    int channel[2];
    if (pipe(channel) != 0) fail("pipe");
    const pid_t child = fork();
    if (child < 0) fail("fork");
    if (child == 0) {
        close(channel[0]);
        const double figure = measure();
        const bool written = write(channel[1], &figure, sizeof figure) == ssize_t(sizeof figure);
        std::fflush(nullptr);
        _exit(written ? 0 : 1);
    }
    close(channel[1]);
    double figure = 0;
    const bool received = read(channel[0], &figure, sizeof figure) == ssize_t(sizeof figure);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("a measuring process failed");
    return figure;
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t replacements = argc > 1 ? std::atoll(argv[1]) : 300;
    if (replacements <= 0) fail("the number of replacements must be positive");
    // Each in a fresh process made before anything is loaded, one after the other.
    const double engine = inChild([&] { return engineChurn(replacements); });
    const double bare = inChild([&] { return bareChurn(replacements); });
    // Where the bare loop's growth goes: with glibc's mmap threshold fixed, as the engine's
    // renderer fixes it, the driver's freed images go back to the system.
    const double mapped = inChild([&] {
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        return bareChurn(replacements);
    });
    std::printf("bare with a fixed mmap threshold: %.2f KiB per replacement\n", mapped);
    orvelt::bench::printRow("swapchain churn", engine, bare, "KiB per replacement");
    std::printf("engine %.2f KiB, bare %.2f KiB per replacement\n", engine, bare);
    return 0;
}
