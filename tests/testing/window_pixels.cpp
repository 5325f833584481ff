/*
 * Reads back what the X server holds for a window, for GPU tests. Single pixels come from
 * one-pixel XGetImage reads, and a redraw loop polls chosen points until they show their expected
 * colours. A resize is confirmed by polling the window's attributes. XSync round trips place each
 * reading after the requests already sent.
 */
#include "testing/window_pixels.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>

#include "testing/deadline.hpp"

namespace orvelt::testing {

// Applies the sRGB encoding, then rounds; e.g. 0.01 is above 0.0031308, so
// 1.055·0.01^(1/2.4)−0.055 ≈ 0.0999, times 255 ≈ 25.46, giving 25.
int srgbByte(float linear) {
    double encoded = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return static_cast<int>(std::lround(encoded * 255.0));
}

Rgb pixelAt(const NativeWindow& window, int x, int y) {
    XImage* image = XGetImage(window.display, window.window, x, y, 1, 1, AllPlanes, ZPixmap);
    // A failed read yields the default Rgb, all -1, which no expected colour equals.
    if (image == nullptr) return {};
    unsigned long pixel = XGetPixel(image, 0, 0);
    Rgb rgb{static_cast<int>((pixel & image->red_mask) >> 16),
            static_cast<int>((pixel & image->green_mask) >> 8),
            static_cast<int>(pixel & image->blue_mask)};
    XDestroyImage(image);
    return rgb;
}

std::vector<Rgb> drawUntilColours(const NativeWindow& window, const std::function<void()>& drawFrame,
                                  const std::vector<ColourAt>& points) {
    std::vector<Rgb> seen;
    waitUntil(
        [&] {
            drawFrame();
            syncWithServer(window);
            // Cleared on each try, so the result holds only the last pass: one reading per point,
            // in order.
            seen.clear();
            bool all = true;
            for (const auto& [point, colour] : points) {
                seen.push_back(pixelAt(window, point[0], point[1]));
                all = all && seen.back() == colour;
            }
            return all;
        },
        PATIENCE, std::chrono::milliseconds(0));
    return seen;
}

void resizeWindow(const NativeWindow& window, uint32_t width, uint32_t height) {
    XResizeWindow(window.display, window.window, width, height);
    XSync(window.display, False);
    waitUntil([&] {
        XWindowAttributes attributes;
        XGetWindowAttributes(window.display, window.window, &attributes);
        return attributes.width == static_cast<int>(width) && attributes.height == static_cast<int>(height);
    });
}

void syncWithServer(const NativeWindow& window) { XSync(window.display, False); }

}  // namespace orvelt::testing
