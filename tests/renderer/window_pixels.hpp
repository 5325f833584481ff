#pragma once
// What the renderer tests ask of the X server directly, kept apart from the engine's
// headers because the Xlib headers define macros such as None.

#include <cstdint>

#include "orvelt/platform/window.hpp"

namespace orvelt::testing {

struct Rgb {
    int r = -1, g = -1, b = -1;
    bool operator==(const Rgb&) const = default;
};

// The window's pixel as the X server holds it; all -1 when it cannot be read.
Rgb pixelAt(const NativeWindow& window, int x, int y);

// Resizes the window and waits until the server has done it.
void resizeWindow(const NativeWindow& window, uint32_t width, uint32_t height);

// Waits until the server has handled every request sent so far.
void syncWithServer(const NativeWindow& window);

}  // namespace orvelt::testing
