#pragma once
// The engine's only window and its only source of input: one X11 window centred on the
// screen, its events turned into the engine's `Event` records.
//
// Xlib is reached through the function table of orvelt/platform/linux/xlib.hpp, which must
// have been filled by loadXlib() before anything here is called. This header stays free of
// the Xlib headers and their macros.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvelt/core/vector.hpp"
#include "orvelt/platform/linux/symkey_map.hpp"

typedef struct _XDisplay Display;

namespace orvelt {

// Copies refer to the same X objects; none of them is ever destroyed.
struct NativeWindow {
    Display* display = nullptr;
    // X ids (XID, unsigned long).
    unsigned long window = 0;
    // A cursor whose only pixel is transparent; attached by hideSystemCursor.
    unsigned long emptyCursor = 0;
};

enum class EventType : uint8_t {
    Quit,
    ResizedWindow,
    KeyPressed,
    KeyReleased,
    MousePressed,
    MouseReleased,
    MouseMoved,
    MouseWheel,
};

// Only the fields of the event's own type carry meaning: `key` for KeyPressed and
// KeyReleased, `button` for MousePressed and MouseReleased, `x` and `y` (window-relative
// pixels) for MouseMoved, `amount` (+1 up, -1 down) for MouseWheel; the others stay zero.
struct Event {
    EventType eventType = EventType::Quit;
    Key key = Key::UnmappedKey;
    MouseButton button = MouseButton::UnmappedButton;
    int64_t x = 0;
    int64_t y = 0;
    float amount = 0;

    friend bool operator==(const Event&, const Event&) = default;
};

struct WindowSize {
    int64_t width = 0;
    int64_t height = 0;

    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// Opens the display named by the environment and maps an 800 x 600 window titled `title`,
// centred on the screen. Without a display: "Failed to open display" on standard error and
// exit status 1.
NativeWindow createWindow(std::string_view title);
void hideSystemCursor(const NativeWindow& window);
// Asks the window manager to add or remove the full-screen state; the window changes size
// when and if the window manager says so.
void fullscreen(const NativeWindow& window, bool enable);
// The pointer relative to the window's top-left corner, wherever it is on the window's
// screen (so possibly negative or beyond the window); empty when it is on another screen.
std::optional<Vec2f> getMousePosition(const NativeWindow& window);
// Every event that has arrived, in arrival order; never waits.
std::vector<Event> pendingEvents(const NativeWindow& window);
// Asks the X server every time.
WindowSize size(const NativeWindow& window);

std::string_view eventTypeName(EventType type);
inline std::string toString(EventType type) { return std::string(eventTypeName(type)); }
// Only the fields of the event's own type: "(eventType: KeyPressed, key: A)".
std::string toString(const Event& event);

}  // namespace orvelt
