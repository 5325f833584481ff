/*
 * Creates one X11 window through the loaded Xlib function table and turns its X events into the
 * engine's Event records. createWindow must run first. It opens the display, maps the window,
 * builds the invisible cursor and stores the WM_DELETE_WINDOW atom in deleteMessage, which
 * pendingEvents compares incoming client messages against. Every other function works on the
 * display of the NativeWindow that createWindow returned. Most Xlib results go through check,
 * which throws on a zero return, and errors the server reports later reach XErrorLogger.
 */
#include "orvelt/platform/window.hpp"

#include <unistd.h>

#include <array>
#include <cstdio>

#include "orvelt/support/errors.hpp"
#include "orvelt/support/logging.hpp"
#include "orvelt/support/textform.hpp"

#include "orvelt/platform/linux/xlib.hpp"

namespace orvelt {
namespace {

constexpr int windowWidth = 800;
constexpr int windowHeight = 600;

// "WM_DELETE_WINDOW", written by createWindow; the same atom for every window of one
// server.
Atom deleteMessage = 0;

// A tested Xlib call: 0 means failure. `call` is the call as the error message names it.
void check(long result, const char* call, SourceSite where = ORVELT_HERE) {
    if (result == 0) {
        throw Exception(std::string("Xlib error: ") + call + " returned " + std::to_string(result),
                        where);
    }
}

// Flushes standard output first so anything already printed appears before the message, then
// leaves through _exit, which runs no atexit handlers or static destructors.
[[noreturn]] void dieWithoutDisplay() {
    std::fflush(stdout);
    std::fputs("Failed to open display\n", stderr);
    std::fflush(stderr);
    ::_exit(1);
}

}  // namespace

NativeWindow createWindow(std::string_view title) {
    // XInitThreads comes before any other Xlib call, which Xlib requires for its locking to cover
    // the display opened next.
    check(xlib.XInitThreads(), "XInitThreads()");
    // A null name makes Xlib take the display from the DISPLAY environment variable; without a
    // display the process ends here rather than returning.
    Display* display = xlib.XOpenDisplay(nullptr);
    if (display == nullptr) dieWithoutDisplay();
    // Installed before any window request, so protocol errors from the calls below are logged by
    // XErrorLogger instead of reaching Xlib's default handler, which exits.
    xlib.XSetErrorHandler(XErrorLogger);
    Window rootWindow = xlib.XDefaultRootWindow(display);
    // With detectable auto-repeat a held key yields repeated KeyPress events with no KeyRelease
    // between them, so KeyReleased is reported only when the key is really let go.
    xlib.XkbSetDetectableAutoRepeat(display, True, nullptr);

    XWindowAttributes attribs{};
    check(xlib.XGetWindowAttributes(display, rootWindow, &attribs),
          "display.XGetWindowAttributes(rootWindow, addr(attribs))");
    // Centres on the root window: on a 1920 x 1080 screen x = (1920 - 800) / 2 = 560 and y = (1080
    // - 600) / 2 = 240; a screen smaller than the window gives negative values.
    int32_t x = (attribs.width - windowWidth) / 2;
    int32_t y = (attribs.height - windowHeight) / 2;
    XSetWindowAttributes windowAttributes{};
    Window window = xlib.XCreateWindow(display, rootWindow, x, y, windowWidth, windowHeight, 0, 0,
                                       InputOutput, nullptr, 0, &windowAttributes);

    std::string titleText(title);
    check(xlib.XSetStandardProperties(display, window, titleText.c_str(), "window", 0, nullptr, 0,
                                      nullptr),
          "XSetStandardProperties(display, window, title, \"window\", 0, nil, 0, nil)");
    check(xlib.XSelectInput(display, window,
                            PointerMotionMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask |
                                KeyReleaseMask | ExposureMask),
          "XSelectInput(display, window, PointerMotionMask or ButtonPressMask or\n"
          "    ButtonReleaseMask or\n"
          "    KeyPressMask or\n"
          "    KeyReleaseMask or\n"
          "    ExposureMask)");
    check(xlib.XMapWindow(display, window), "XMapWindow(display, window)");

    // Registering WM_DELETE_WINDOW makes the window manager send a ClientMessage carrying this
    // atom when the user closes the window, instead of cutting the connection.
    deleteMessage = xlib.XInternAtom(display, "WM_DELETE_WINDOW", False);
    check(xlib.XSetWMProtocols(display, window, &deleteMessage, 1),
          "XSetWMProtocols(display, window, addr(deleteMessage), 1)");

    // A 1 x 1 bitmap whose single bit is 0 serves as both source and mask; a clear mask bit makes
    // that cursor pixel transparent, and the cursor no longer needs the pixmap once it is made.
    const char offPixel = 0;
    Pixmap pixmap = xlib.XCreateBitmapFromData(display, window, &offPixel, 1, 1);
    XColor black{};
    Cursor emptyCursor = xlib.XCreatePixmapCursor(display, pixmap, pixmap, &black, &black, 0, 0);
    check(xlib.XFreePixmap(display, pixmap), "display.XFreePixmap(pixmap)");

    return NativeWindow{display, window, emptyCursor};
}

void hideSystemCursor(const NativeWindow& window) {
    check(xlib.XDefineCursor(window.display, window.window, window.emptyCursor),
          "XDefineCursor(window.display, window.window, window.emptyCursor)");
    check(xlib.XFlush(window.display), "window.display.XFlush()");
}

void fullscreen(const NativeWindow& window, bool enable) {
    Atom wmState = xlib.XInternAtom(window.display, "_NET_WM_STATE", False);
    Atom fullscreenAtom = xlib.XInternAtom(window.display, "_NET_WM_STATE_FULLSCREEN", False);

    // EWMH full-screen request: a ClientMessage of type _NET_WM_STATE sent to the root window,
    // with data.l[0] 1 to add or 0 to remove the state named in data.l[1]; the substructure masks
    // route it to the window manager.
    XEvent xev{};
    xev.xclient.type = ClientMessage;
    xev.xclient.window = window.window;
    xev.xclient.message_type = wmState;
    xev.xclient.format = 32;
    xev.xclient.data.l[0] = enable ? 1 : 0;
    xev.xclient.data.l[1] = static_cast<long>(fullscreenAtom);

    check(xlib.XSendEvent(window.display, xlib.XDefaultRootWindow(window.display), False,
                          SubstructureRedirectMask | SubstructureNotifyMask, &xev),
          "window.display.XSendEvent(window.display.DefaultRootWindow(), 0,\n"
          "                          SubstructureRedirectMask or SubstructureNotifyMask,\n"
          "                          addr xev)");
    // XSendEvent only queues the request; the flush sends it to the server now rather than at the
    // next flushing Xlib call.
    check(xlib.XFlush(window.display), "window.display.XFlush()");
}

std::optional<Vec2f> getMousePosition(const NativeWindow& window) {
    Window rootReturn = 0;
    Window childReturn = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    // XQueryPointer returns False when the pointer is on a different screen from the window.
    if (!xlib.XQueryPointer(window.display, window.window, &rootReturn, &childReturn, &rootX,
                            &rootY, &windowX, &windowY, &mask)) {
        return std::nullopt;
    }
    return newVec2f(static_cast<float>(windowX), static_cast<float>(windowY));
}

std::vector<Event> pendingEvents(const NativeWindow& window) {
    std::vector<Event> events;
    // XPending flushes output and counts queued events without blocking, so XNextEvent always has
    // an event ready and the loop ends once the queue is drained.
    while (xlib.XPending(window.display) > 0) {
        XEvent xev;
        xlib.XNextEvent(window.display, &xev);
        switch (xev.type) {
            case KeyPress:
                events.push_back(
                    {.eventType = EventType::KeyPressed, .key = keyForKeycode(xev.xkey.keycode)});
                break;
            case KeyRelease:
                events.push_back(
                    {.eventType = EventType::KeyReleased, .key = keyForKeycode(xev.xkey.keycode)});
                break;
            case ButtonPress:
                // X reports wheel scrolling as presses of buttons 4 (up) and 5 (down); each press
                // becomes one MouseWheel step of +1 or -1.
                if (xev.xbutton.button == Button4) {
                    events.push_back({.eventType = EventType::MouseWheel, .amount = 1.0f});
                } else if (xev.xbutton.button == Button5) {
                    events.push_back({.eventType = EventType::MouseWheel, .amount = -1.0f});
                } else {
                    events.push_back({.eventType = EventType::MousePressed,
                                      .button = buttonForNumber(xev.xbutton.button)});
                }
                break;
            case ButtonRelease:
                events.push_back({.eventType = EventType::MouseReleased,
                                  .button = buttonForNumber(xev.xbutton.button)});
                break;
            case MotionNotify:
                events.push_back(
                    {.eventType = EventType::MouseMoved, .x = xev.xmotion.x, .y = xev.xmotion.y});
                break;
            // Both become ResizedWindow with no size attached; the receiver reads the current size
            // with size().
            case Expose:
            case ConfigureNotify: events.push_back({.eventType = EventType::ResizedWindow}); break;
            case ClientMessage:
                // Only client messages carrying the atom registered in createWindow become Quit;
                // all others are dropped.
                if (static_cast<Atom>(xev.xclient.data.l[0]) == deleteMessage) {
                    events.push_back({.eventType = EventType::Quit});
                }
                break;
            default: break;
        }
    }
    return events;
}

WindowSize size(const NativeWindow& window) {
    XWindowAttributes attribs{};
    check(xlib.XGetWindowAttributes(window.display, window.window, &attribs),
          "XGetWindowAttributes(window.display, window.window, addr(attribs))");
    return {attribs.width, attribs.height};
}

// Logs the error's fields and returns, so the program carries on after a failed request; Xlib
// ignores the return value.
int XErrorLogger(Display*, XErrorEvent* error) {
    ORVELT_LOG(
        Level::Error,
        "Xlib: " +
            RecordText()
                .field("theType", error->type)
                .rawField("display", "...")
                .field("resourceid", error->resourceid)
                .field("serial", error->serial)
                .rawField("error_code", charLiteral(static_cast<char>(error->error_code)))
                .rawField("request_code", charLiteral(static_cast<char>(error->request_code)))
                .rawField("minor_code", charLiteral(static_cast<char>(error->minor_code)))
                .str());
    return 0;
}

// The array follows the enumerator order of EventType, so the underlying value indexes it; any
// value past the eight names gives "?".
std::string_view eventTypeName(EventType type) {
    static constexpr std::array<std::string_view, 8> names{
        "Quit",         "ResizedWindow", "KeyPressed", "KeyReleased",
        "MousePressed", "MouseReleased", "MouseMoved", "MouseWheel"};
    auto index = static_cast<size_t>(type);
    return index < names.size() ? names[index] : std::string_view("?");
}

std::string toString(const Event& event) {
    RecordText text;
    text.rawField("eventType", eventTypeName(event.eventType));
    switch (event.eventType) {
        case EventType::KeyPressed:
        case EventType::KeyReleased: text.rawField("key", keyName(event.key)); break;
        case EventType::MousePressed:
        case EventType::MouseReleased: text.rawField("button", buttonName(event.button)); break;
        case EventType::MouseMoved: text.field("x", event.x).field("y", event.y); break;
        case EventType::MouseWheel: text.field("amount", event.amount); break;
        default: break;
    }
    return text.str();
}

}  // namespace orvelt
