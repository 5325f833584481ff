/*
 * Xlib helpers for renderer tests: read back one pixel of a window, resize it and wait for the
 * server, and flush pending requests.
 */
#include "renderer/window_pixels.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace orvelt::testing {

Rgb pixelAt(const NativeWindow& window, int x, int y) {
    XImage* image = XGetImage(window.display, window.window, x, y, 1, 1, AllPlanes, ZPixmap);
    // No image means nothing to free, so the default Rgb goes back.
    if (image == nullptr) return {};
    unsigned long pixel = XGetPixel(image, 0, 0);
    Rgb rgb{static_cast<int>((pixel & image->red_mask) >> 16),
            static_cast<int>((pixel & image->green_mask) >> 8),
            static_cast<int>(pixel & image->blue_mask)};
    // Freed only after the three channels are copied out of it.
    XDestroyImage(image);
    return rgb;
}

void resizeWindow(const NativeWindow& window, uint32_t width, uint32_t height) {
    XResizeWindow(window.display, window.window, width, height);
    XSync(window.display, False);
    // Polls up to 200 times, 10 ms apart, about two seconds; if the size never matches it returns
    // anyway.
    for (int i = 0; i < 200; ++i) {
        XWindowAttributes attributes;
        XGetWindowAttributes(window.display, window.window, &attributes);
        if (attributes.width == static_cast<int>(width) &&
            attributes.height == static_cast<int>(height)) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void syncWithServer(const NativeWindow& window) { XSync(window.display, False); }

}  // namespace orvelt::testing
