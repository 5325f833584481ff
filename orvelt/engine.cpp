/*
 * Holds the per-frame input step, the accessors and renderer forwards, and the start-up and
 * teardown around the game. runStartupSteps stores the first start-up exception in a file-level
 * pointer, which initEngine and pendingStartupError read; while one is pending, initEngine hands
 * back an untouched engine. A game calls initEngine, setRenderer and addScene, and then, each
 * frame, updateInputs before updateAnimations and renderScene. Those two need the Running state
 * that the first updateInputs call sets.
 */
#include "orvelt/engine.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "orvelt/audio.hpp"
#include "orvelt/core/buildconfig.hpp"
#include "orvelt/core/vulkanapi.hpp"
#include "orvelt/platform/audio.hpp"
#include "orvelt/resources.hpp"
#include "orvelt/resources/mesh.hpp"
#include "orvelt/settings.hpp"
#include "orvelt/support/random.hpp"
#include "orvelt/support/textform.hpp"
#include "orvelt/support/errors.hpp"
#include "orvelt/support/logging.hpp"
#include "orvelt/vulkan/physicaldevice.hpp"

// Last: the Xlib headers define macros such as Bool.
#include "orvelt/platform/linux/xlib.hpp"

namespace orvelt {

namespace {

// An enumeration value is used directly as its bitset position. std::bitset set and test throw
// std::out_of_range for a position at or beyond the set's size, which is keyCount for keys and 4
// for buttons.
size_t bit(Key key) { return static_cast<size_t>(key); }
size_t bit(MouseButton button) { return static_cast<size_t>(button); }

// Written only by runStartupSteps and never cleared here; it stays null while every step succeeds.
std::exception_ptr startupError;

}  // namespace

std::string toString(EngineState state) {
    switch (state) {
        case EngineState::Starting: return "Starting";
        case EngineState::Running: return "Running";
        case EngineState::Shutdown: return "Shutdown";
    }
    // Reached only for a value outside the three members, which prints as its number: 7 gives "7".
    return std::to_string(static_cast<int>(state));
}

EngineState updateInputs(Engine& engine) {
    ORVELT_ASSERT(engine.state == EngineState::Starting || engine.state == EngineState::Running,
                  "engine(127, 10)", "engine.state in [Starting, Running]");

    // Only the per-call records are cleared. keyIsDown, mouseIsDown and mousePosition carry over,
    // because a key held across frames produces no new event.
    engine.keyWasPressed.reset();
    engine.keyWasReleased.reset();
    engine.mouseWasPressed.reset();
    engine.mouseWasReleased.reset();
    engine.mouseWheel = 0;
    engine.mouseMove = Vec2f{};

    if (engine.state == EngineState::Starting) {
        // The first frame has no resize event to tell the game the window's size.
        engine.windowWasResized = true;
        // Seeds the position from the pointer, so the first MouseMoved delta is measured from
        // where the pointer really is rather than from (0, 0). When no position is returned, the
        // old value stays.
        if (auto position = getMousePosition(engine.window)) engine.mousePosition = *position;
    }

    // A close only sets this flag, so the events after it in the same batch are still applied
    // before the state changes.
    bool quit = false;
    for (const Event& event : pendingEvents(engine.window)) {
        ++engine.eventsProcessed;
        if (engine.eventHandler) engine.eventHandler(engine, event);
        switch (event.eventType) {
            case EventType::Quit:
                quit = true;
                break;
            case EventType::ResizedWindow:
                engine.windowWasResized = true;
                break;
            // If one call holds a press and then a release of the same key, both keyWasPressed and
            // keyWasReleased hold it and keyIsDown ends false; in the opposite order, keyIsDown
            // ends true.
            case EventType::KeyPressed:
                engine.keyWasPressed.set(bit(event.key));
                engine.keyIsDown.set(bit(event.key));
                break;
            case EventType::KeyReleased:
                engine.keyWasReleased.set(bit(event.key));
                engine.keyIsDown.reset(bit(event.key));
                break;
            case EventType::MousePressed:
                engine.mouseWasPressed.set(bit(event.button));
                engine.mouseIsDown.set(bit(event.button));
                break;
            case EventType::MouseReleased:
                engine.mouseWasReleased.set(bit(event.button));
                engine.mouseIsDown.reset(bit(event.button));
                break;
            case EventType::MouseMoved: {
                Vec2f position = newVec2f(static_cast<float>(event.x), static_cast<float>(event.y));
                // Example: starting from (10, 10), moves to (12, 10) and then (15, 14) leave
                // mouseMove at (3, 4) and mousePosition at (15, 14).
                engine.mouseMove = position - engine.mousePosition;
                engine.mousePosition = position;
                break;
            }
            case EventType::MouseWheel:
                engine.mouseWheel = event.amount;
                break;
        }
    }

    // Starting moves to Running first even when the window closed during the first call, so that
    // call still returns Shutdown. exitHandler runs only once, because the assertion bars any call
    // after Shutdown.
    if (engine.state == EngineState::Starting) engine.state = EngineState::Running;
    if (quit) {
        engine.state = EngineState::Shutdown;
        if (engine.exitHandler) engine.exitHandler(engine);
    }
    // Nothing clears windowWasResized, so from the first call on, this runs the resize handler on
    // every call.
    if (engine.windowWasResized && engine.resizeHandler) engine.resizeHandler(engine);
    return engine.state;
}

bool keyIsDown(const Engine& engine, Key key) { return engine.keyIsDown.test(bit(key)); }

bool keyWasPressed(const Engine& engine, Key key) { return engine.keyWasPressed.test(bit(key)); }

bool windowWasResized(const Engine& engine) { return engine.windowWasResized; }

NativeWindow getWindow(const Engine& engine) { return engine.window; }

void setRenderer(Engine& engine, const RenderPass& renderPass) {
    if (engine.renderer) destroy(*engine.renderer);
    engine.renderer = initRenderer(engine.device, renderPass);
}

void addScene(Engine& engine, const Scene& scene, const std::vector<ShaderAttribute>& vertexInput,
              const std::vector<ShaderAttribute>& samplers, const std::string& transformAttribute) {
    // The name is checked against the vertex inputs: "model" with inputs named position and color
    // fails, and the message is built with quoted.
    ORVELT_ASSERT(transformAttribute.empty() ||
                      std::any_of(vertexInput.begin(), vertexInput.end(),
                                  [&](const ShaderAttribute& a) { return a.name == transformAttribute; }),
                  "engine(110, 10)", "transformAttribute == \"\" or transformAttribute in vertexInput names",
                  "no vertex input is named " + quoted(transformAttribute));
    ORVELT_ASSERT(engine.renderer.has_value(), "engine(111, 10)", "engine.renderer.isSome");
    setupDrawableBuffers(*engine.renderer, scene, vertexInput, samplers, transformAttribute);
}

void updateAnimations(Engine& engine, const Scene& scene, float dt) {
    ORVELT_ASSERT(engine.state == EngineState::Running, "engine(122, 10)", "engine.state == Running");
    ORVELT_ASSERT(engine.renderer.has_value(), "engine(123, 10)", "engine.renderer.isSome");
    // Resolves to the Renderer overload by the type of its first argument, not to this function.
    updateAnimations(*engine.renderer, scene, dt);
}

void renderScene(Engine& engine, const Scene& scene) {
    ORVELT_ASSERT(engine.state == EngineState::Running, "engine(115, 10)", "engine.state == Running");
    ORVELT_ASSERT(engine.renderer.has_value(), "engine(116, 10)", "engine.renderer.isSome");
    // The uploads come before render, so the drawn frame uses this frame's mesh and uniform data.
    updateMeshData(*engine.renderer, scene);
    updateUniformData(*engine.renderer, scene);
    render(*engine.renderer, scene);
}

// ---- Start-up and shutdown ----

std::vector<StartupStep> startupSteps() {
    // Functions with defaulted parameters are wrapped in captureless lambdas, which convert to the
    // plain void() pointer that StartupStep::run holds.
    return {
        {"loadAlsa", loadAlsa},
        {"loadXlib", [] { loadXlib(); }},
        {"setDefaultRandomState", setDefaultRandomState},
        {"loadVulkanLibrary", [] { loadVulkanLibrary(); }},
        {"checkConfigRoot", [] { checkConfigRoot(); }},
        {"makeDefaultTexture", makeDefaultTexture},
        {"selectDefaultMod", selectDefaultMod},
        {"allocateMixer", allocateMixer},
        {"addConsoleLogHandler", addConsoleLogHandler},
        {"loadSettings", loadSettings},
    };
}

void runStartupSteps(const std::vector<StartupStep>& steps) {
    for (const StartupStep& step : steps) {
        // catch (...) keeps any exception, including ones not derived from std::exception, and the
        // return skips every later step.
        try {
            step.run();
        } catch (...) {
            startupError = std::current_exception();
            return;
        }
    }
}

std::exception_ptr pendingStartupError() { return startupError; }

Engine initEngine(std::string_view applicationName, bool debug, EngineHandler exitHandler,
                  EngineHandler resizeHandler, EngineEventHandler eventHandler) {
    Engine engine;
    // Written with fwrite and flushed at once, outside the log handlers, so the line is out even
    // when no handler is installed and before any later output.
    std::string line = "Set log level to " + std::string(levelName(ENGINE_LOGLEVEL)) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    setLogFilter(ENGINE_LOGLEVEL);
    // A pending start-up error leaves the engine default-built: no window, instance or device, and
    // the handlers passed in are dropped.
    if (startupError) return engine;

    engine.state = EngineState::Starting;
    engine.exitHandler = std::move(exitHandler);
    engine.resizeHandler = std::move(resizeHandler);
    engine.eventHandler = std::move(eventHandler);
    engine.window = createWindow(applicationName);

    std::vector<std::string> extensions;
    std::vector<std::string> layers;
    if (debug) {
        extensions.push_back("VK_EXT_debug_utils");
        layers.push_back("VK_LAYER_KHRONOS_validation");
        ::setenv("VK_LAYER_ENABLES", "VK_VALIDATION_FEATURE_ENABLE_BEST_PRACTICES_EXT", 1);
    }
    engine.instance = createInstance(VK_API_VERSION_1_3, extensions, layers, engine.window,
                                     "defaultVulkanInstance", "defaultEngine");
    // Empty lists select every severity and every message type.
    if (debug) engine.debugger = createDebugMessenger(engine.instance, {}, {}, defaultDebugCallback);

    PhysicalDevice physicalDevice = filterBestGraphics(getPhysicalDevices(engine.instance));
    std::vector<QueueFamily> queueFamilies = filterForGraphicsPresentationQueues(physicalDevice);
    engine.device = createDevice(engine.instance, physicalDevice, {}, {}, queueFamilies);
    // Last, so that everything before it is complete before a second thread exists.
    startMixerThread();
    return engine;
}

Device gpuDevice(const Engine& engine) { return engine.device; }

void hideSystemCursor(const Engine& engine) { hideSystemCursor(engine.window); }

void fullscreen(const Engine& engine, bool enable) { fullscreen(engine.window, enable); }

void releaseGlobalState(Engine& engine) {
    engine = Engine{};
    releaseSettings();
    clearLogHandlers();
    // Swapping with an empty string releases selectedMod's buffer, which clear() would keep.
    std::string().swap(selectedMod);
    releaseDefaultTexture();
    releaseExtensionLoaders();
}

}  // namespace orvelt
