/*
 * Fills the process-wide `xlib` table by looking up each Xlib function by name in a libX11 opened
 * at run time. loadXlib must run before anything calls through the table, because every pointer
 * starts null.
 */
#include "orvelt/platform/linux/xlib.hpp"

#include "orvelt/support/dynlib.hpp"

namespace orvelt {

Xlib xlib;

namespace {

// The names are tried in the order given, and the first library that opens is returned.
void* openXlib() { return openLibraryOrDie({"libX11.so", "libX11.so.6"}); }

}  // namespace

void loadXlib() {
    void* core = openXlib();
    importOrDie(core, "XInitThreads", xlib.XInitThreads);
    importOrDie(core, "XOpenDisplay", xlib.XOpenDisplay);
    importOrDie(core, "XSetErrorHandler", xlib.XSetErrorHandler);
    importOrDie(core, "XDefaultRootWindow", xlib.XDefaultRootWindow);
    importOrDie(core, "XGetWindowAttributes", xlib.XGetWindowAttributes);
    importOrDie(core, "XCreateWindow", xlib.XCreateWindow);
    importOrDie(core, "XSelectInput", xlib.XSelectInput);
    importOrDie(core, "XMapWindow", xlib.XMapWindow);
    importOrDie(core, "XInternAtom", xlib.XInternAtom);
    importOrDie(core, "XSetWMProtocols", xlib.XSetWMProtocols);
    importOrDie(core, "XCreateBitmapFromData", xlib.XCreateBitmapFromData);
    importOrDie(core, "XCreatePixmapCursor", xlib.XCreatePixmapCursor);
    importOrDie(core, "XFreePixmap", xlib.XFreePixmap);
    importOrDie(core, "XDefineCursor", xlib.XDefineCursor);
    importOrDie(core, "XFlush", xlib.XFlush);
    importOrDie(core, "XSendEvent", xlib.XSendEvent);
    importOrDie(core, "XQueryPointer", xlib.XQueryPointer);
    importOrDie(core, "XPending", xlib.XPending);
    importOrDie(core, "XNextEvent", xlib.XNextEvent);

    // Each later group opens the library again through openXlib instead of reusing `core`. The
    // handle is used for this one lookup and is not kept.
    importOrDie(openXlib(), "XSetStandardProperties", xlib.XSetStandardProperties);
    // Declared in XKBlib.h, but looked up in the same libX11 as the core functions.
    importOrDie(openXlib(), "XkbSetDetectableAutoRepeat", xlib.XkbSetDetectableAutoRepeat);
}

}  // namespace orvelt
