#pragma once
// The engine object through which the game reaches the window, the GPU and the input of
// the current frame; the per-frame step that drains the window's events into it; the
// start-up that runs before the game's code and the release of the global state after it.
//
// Only the main thread touches an Engine; it has no lock.

#include <bitset>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvelt/core/gpu_data.hpp"
#include "orvelt/core/vector.hpp"
#include "orvelt/platform/linux/symkey_map.hpp"
#include "orvelt/platform/window.hpp"
#include "orvelt/renderer.hpp"
#include "orvelt/scene.hpp"
#include "orvelt/vulkan/device.hpp"
#include "orvelt/vulkan/instance.hpp"

namespace orvelt {

enum class EngineState : uint8_t { Starting, Running, Shutdown };

std::string toString(EngineState state);

// Indexed by the enumeration values; UnmappedKey and UnmappedButton are ordinary members.
using KeySet = std::bitset<keyCount>;
using MouseButtonSet = std::bitset<4>;

struct Engine;
// Empty callbacks are not called. What a callback captures lives as long as the engine
// keeps the callback.
using EngineHandler = std::function<void(Engine&)>;
using EngineEventHandler = std::function<void(Engine&, const Event&)>;

// A fresh record is all zero: state Starting, empty sets, position and motion (0, 0).
struct Engine {
    EngineState state = EngineState::Starting;
    Device device;
    // Made only in debug mode; otherwise its handles stay null.
    Debugger debugger;
    // With the window's surface.
    Instance instance;
    NativeWindow window;
    // Empty until the game sets one.
    std::optional<Renderer> renderer;
    // Held now.
    KeySet keyIsDown;
    // Pressed, respectively released, during the last updateInputs call.
    KeySet keyWasPressed;
    KeySet keyWasReleased;
    MouseButtonSet mouseIsDown;
    MouseButtonSet mouseWasPressed;
    MouseButtonSet mouseWasReleased;
    // The pointer's last known position in window pixels.
    Vec2f mousePosition{};
    // The last pointer movement of the last call: with several movements in one call only
    // the difference between the last two positions, not their sum.
    Vec2f mouseMove{};
    uint64_t eventsProcessed = 0;
    // Set by the first updateInputs call and by every resize; never cleared.
    bool windowWasResized = false;
    // The last wheel notch of the last call: +1 up, -1 down, 0 for none.
    float mouseWheel = 0;
    // Called once, when the window is closed.
    EngineHandler exitHandler;
    // Called at the end of every updateInputs call while windowWasResized is set.
    EngineHandler resizeHandler;
    // Called for every event, before the event is applied.
    EngineEventHandler eventHandler;
};

// Clears what belongs to one call, applies every pending event of the window in order and
// advances the state: the first call moves Starting to Running, a close of the window
// moves to Shutdown. Must not be called in Shutdown. An error raised by the window or a
// callback ends the call at once, with the remaining events lost and the state unchanged.
EngineState updateInputs(Engine& engine);

bool keyIsDown(const Engine& engine, Key key);
bool keyWasPressed(const Engine& engine, Key key);
bool windowWasResized(const Engine& engine);
// The copy names the same X window.
NativeWindow getWindow(const Engine& engine);

// ---- The renderer and the frame ----

// Gives the engine a renderer for its device and `renderPass`, with a swapchain for the
// window; a renderer there was is destroyed first.
void setRenderer(Engine& engine, const RenderPass& renderPass);

// Registers the scene with the renderer, which builds its GPU buffers, drawables and
// descriptor sets. A non-empty transformAttribute must be the name of one of the vertex
// inputs: the per-instance input that receives the model transforms.
void addScene(Engine& engine, const Scene& scene, const std::vector<ShaderAttribute>& vertexInput,
              const std::vector<ShaderAttribute>& samplers, const std::string& transformAttribute);

// Both need the state Running, so the first updateInputs call, and a renderer.
// Advances every animation of the scene by dt seconds.
void updateAnimations(Engine& engine, const Scene& scene, float dt);
// Uploads the mesh data changed since the last frame and the shader globals, then draws and
// presents one frame.
void renderScene(Engine& engine, const Scene& scene);

// ---- Start-up and shutdown ----

// One step of the process start-up, run before the game's code.
struct StartupStep {
    std::string_view name;
    void (*run)();
};

// In the order they must run: the sound and X libraries, the random numbers' default
// state, the Vulkan loader, the build configuration, the default texture, the resource
// package, the mixer state, the console log handler, the settings files.
std::vector<StartupStep> startupSteps();

// Runs the steps in order. The first error raised is kept pending and the steps after it
// are skipped; a missing sound or X library or function ends the process at once, within
// its step.
void runStartupSteps(const std::vector<StartupStep>& steps = startupSteps());

// The error of runStartupSteps, null when there is none. The game reports it (after
// initEngine has written its first line) as an unhandled error.
std::exception_ptr pendingStartupError();

// Writes "Set log level to lvlWarn" on standard output and sets the calling thread's log
// filter; with a start-up error pending that is all, and the engine stays all zero.
// Otherwise opens the window, makes the Vulkan instance (in debug mode with the
// validation layer, when installed, and a debug messenger), chooses the GPU, makes the
// device and last starts the mixer thread. Nothing made is undone when a step fails.
Engine initEngine(std::string_view applicationName, bool debug, EngineHandler exitHandler = {},
                  EngineHandler resizeHandler = {}, EngineEventHandler eventHandler = {});

Device gpuDevice(const Engine& engine);

void hideSystemCursor(const Engine& engine);
void fullscreen(const Engine& engine, bool enable);

// After the game's loop: frees, in this order, the engine object, the settings, the log
// handlers, the selected package's name, the default texture and the Vulkan extension
// loaders. Nothing on the GPU is destroyed, the window and the sound device stay open and
// the mixer thread keeps running until the process ends.
void releaseGlobalState(Engine& engine);

}  // namespace orvelt
