#pragma once
// The engine object through which the game reaches the window, the GPU and the input of
// the current frame, and the per-frame step that drains the window's events into it.
//
// Only the main thread touches an Engine; it has no lock.

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>

#include "orvelt/core/vector.hpp"
#include "orvelt/platform/linux/symkey_map.hpp"
#include "orvelt/platform/window.hpp"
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

}  // namespace orvelt
