#pragma once
// What the GPU tests ask of the X server directly, kept apart from the engine's headers
// because the Xlib headers define macros such as None. The programs that use it link
// libX11 themselves: the others must not have it in the process before loadXlib.

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include "orvelt/platform/window.hpp"

namespace orvelt::testing {

struct Rgb {
    int r = -1, g = -1, b = -1;
    bool operator==(const Rgb&) const = default;
};

inline void PrintTo(const Rgb& c, std::ostream* out) { *out << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

// The byte that an sRGB swapchain image holds for a linear colour channel.
int srgbByte(float linear);

// The window's pixel as the X server holds it; all -1 when it cannot be read.
Rgb pixelAt(const NativeWindow& window, int x, int y);

// A point of the window and the colour it should show.
using ColourAt = std::pair<std::array<int, 2>, Rgb>;

// Runs `drawFrame` until every point shows its colour or the deadline passes, since the
// presented image reaches the X server when it gets round to it; the last readings, for
// the failure message. `drawFrame` returns once the frame's GPU work is done.
std::vector<Rgb> drawUntilColours(const NativeWindow& window, const std::function<void()>& drawFrame,
                                  const std::vector<ColourAt>& points);

// Resizes the window and waits until the server has done it.
void resizeWindow(const NativeWindow& window, uint32_t width, uint32_t height);

// Waits until the server has handled every request sent so far.
void syncWithServer(const NativeWindow& window);

}  // namespace orvelt::testing
