#pragma once
// The Xlib functions the engine calls, looked up by name at start-up: the executable does
// not link libX11. Everything in the engine calls Xlib through `xlib`; a test may point a
// single entry at a fake to reach a failure the real library never gives.
//
// This header brings in the Xlib headers and their macros (Bool, Status, True, ...);
// include it only where Xlib is called, after every other header.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Xlib's None would turn the engine's Level::None into a syntax error wherever both are
// seen; XNone stands in for it.
#ifdef None
inline constexpr long XNone = None;
#undef None
#endif

namespace orvelt {

struct Xlib {
    // The core functions.
    decltype(&::XInitThreads) XInitThreads = nullptr;
    decltype(&::XOpenDisplay) XOpenDisplay = nullptr;
    decltype(&::XSetErrorHandler) XSetErrorHandler = nullptr;
    decltype(&::XDefaultRootWindow) XDefaultRootWindow = nullptr;
    decltype(&::XGetWindowAttributes) XGetWindowAttributes = nullptr;
    decltype(&::XCreateWindow) XCreateWindow = nullptr;
    decltype(&::XSelectInput) XSelectInput = nullptr;
    decltype(&::XMapWindow) XMapWindow = nullptr;
    decltype(&::XInternAtom) XInternAtom = nullptr;
    decltype(&::XSetWMProtocols) XSetWMProtocols = nullptr;
    decltype(&::XCreateBitmapFromData) XCreateBitmapFromData = nullptr;
    decltype(&::XCreatePixmapCursor) XCreatePixmapCursor = nullptr;
    decltype(&::XFreePixmap) XFreePixmap = nullptr;
    decltype(&::XDefineCursor) XDefineCursor = nullptr;
    decltype(&::XFlush) XFlush = nullptr;
    decltype(&::XSendEvent) XSendEvent = nullptr;
    decltype(&::XQueryPointer) XQueryPointer = nullptr;
    decltype(&::XPending) XPending = nullptr;
    decltype(&::XNextEvent) XNextEvent = nullptr;
    // The second group.
    decltype(&::XSetStandardProperties) XSetStandardProperties = nullptr;
    // The third group.
    decltype(&::XkbSetDetectableAutoRepeat) XkbSetDetectableAutoRepeat = nullptr;
};

extern Xlib xlib;

// Start-up step: fills `xlib` in three groups (the core functions, XSetStandardProperties,
// XkbSetDetectableAutoRepeat), each opening "libX11.so" or else "libX11.so.6". A library or
// function that cannot be found ends the program with status 1 and a line on standard
// error.
void loadXlib();

// The X error handler that createWindow installs: logs the error at error level and lets
// the program go on. Always returns 0.
int XErrorLogger(Display* display, XErrorEvent* error);

}  // namespace orvelt
