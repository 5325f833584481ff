#include "x11_fixture.hpp"

#include <cstdlib>
#include <regex>

#include "orvelt/support/errors.hpp"
#include "orvelt/support/logging.hpp"

#include "orvelt/platform/linux/xlib.hpp"

using namespace orvelt;
using namespace orvelt::testing;

namespace {

// The table as loadXlib filled it, for fakes that pass through to the real library.
Xlib realXlib;

bool isExposure(const Event& e) { return e.eventType == EventType::ResizedWindow; }

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        loadXlib();
        realXlib = xlib;
    }
    void TearDown() override { xlib = realXlib; }

    // A new window on top of all others, focused, with the pointer inside and its first
    // exposure already taken.
    static NativeWindow freshWindow(std::string_view title = "input") {
        NativeWindow window = createWindow(title);
        collect(window, isExposure, 1);
        std::string id = std::to_string(window.window);
        run("xdotool windowfocus --sync " + id + " mousemove --sync --window " + id + " 400 300");
        eventsForAWhile(window);
        return window;
    }

    static XWindowAttributes attributesOf(const NativeWindow& window) {
        XWindowAttributes attribs{};
        realXlib.XGetWindowAttributes(window.display, window.window, &attribs);
        return attribs;
    }
};

TEST_F(WindowTest, OpensTitledAndMappedAtTheCentreOfTheScreen) {
    NativeWindow window = createWindow("Lumi test");
    ASSERT_NE(window.display, nullptr);
    EXPECT_NE(window.emptyCursor, 0u);
    EXPECT_EQ(collect(window, isExposure, 1).size(), 1u);

    XWindowAttributes attribs = attributesOf(window);
    EXPECT_EQ(attribs.x, 560);
    EXPECT_EQ(attribs.y, 240);
    EXPECT_EQ(attribs.map_state, IsViewable);
    EXPECT_EQ(size(window), (WindowSize{800, 600}));
    EXPECT_EQ(run("xprop -id " + std::to_string(window.window) +
                  " WM_NAME WM_ICON_NAME WM_PROTOCOLS"),
              "WM_NAME(STRING) = \"Lumi test\"\n"
              "WM_ICON_NAME(STRING) = \"window\"\n"
              "WM_PROTOCOLS(ATOM): protocols  WM_DELETE_WINDOW\n");
}

int fakeRootWidth = 0;

// Only the root window's width decides the position: on a screen narrower than the window
// the division rounds towards zero.
TEST_F(WindowTest, CentresOnNarrowScreensRoundingTowardsZero) {
    xlib.XGetWindowAttributes = [](Display* display, Window w, XWindowAttributes* attribs) {
        Status status = realXlib.XGetWindowAttributes(display, w, attribs);
        if (w == attribs->root) attribs->width = fakeRootWidth;
        return status;
    };
    for (auto [rootWidth, x] : {std::pair{799, 0}, {790, -5}, {1000, 100}}) {
        fakeRootWidth = rootWidth;
        NativeWindow window = createWindow("narrow");
        EXPECT_EQ(attributesOf(window).x, x) << rootWidth;
        EXPECT_EQ(attributesOf(window).y, 240);
    }
}

// Every tested call, made to fail once, with the whole message it raises.
TEST_F(WindowTest, EachTestedCallThatReturnsZeroRaisesItsMessage) {
    NativeWindow window = createWindow("errors");
    struct Case {
        std::function<void(Xlib&)> breakEntry;
        std::function<void()> operation;
        std::string message;
    };
    auto create = [] { createWindow("broken"); };
    auto hide = [&] { hideSystemCursor(window); };
    auto fullscreenOn = [&] { fullscreen(window, true); };
    const std::vector<Case> cases{
        {[](Xlib& x) { x.XInitThreads = [] { return Status(0); }; }, create,
         "Xlib error: XInitThreads() returned 0"},
        {[](Xlib& x) { x.XGetWindowAttributes = [](Display*, Window, XWindowAttributes*) { return Status(0); }; },
         create, "Xlib error: display.XGetWindowAttributes(rootWindow, addr(attribs)) returned 0"},
        {[](Xlib& x) {
             x.XSetStandardProperties = [](Display*, Window, const char*, const char*, Pixmap, char**, int,
                                           XSizeHints*) { return 0; };
         },
         create,
         "Xlib error: XSetStandardProperties(display, window, title, \"window\", 0, nil, 0, nil) returned 0"},
        {[](Xlib& x) { x.XSelectInput = [](Display*, Window, long) { return 0; }; }, create,
         "Xlib error: XSelectInput(display, window, PointerMotionMask or ButtonPressMask or\n"
         "    ButtonReleaseMask or\n    KeyPressMask or\n    KeyReleaseMask or\n    ExposureMask) returned 0"},
        {[](Xlib& x) { x.XMapWindow = [](Display*, Window) { return 0; }; }, create,
         "Xlib error: XMapWindow(display, window) returned 0"},
        {[](Xlib& x) { x.XSetWMProtocols = [](Display*, Window, Atom*, int) { return Status(0); }; }, create,
         "Xlib error: XSetWMProtocols(display, window, addr(deleteMessage), 1) returned 0"},
        {[](Xlib& x) { x.XFreePixmap = [](Display*, Pixmap) { return 0; }; }, create,
         "Xlib error: display.XFreePixmap(pixmap) returned 0"},
        {[](Xlib& x) { x.XDefineCursor = [](Display*, Window, Cursor) { return 0; }; }, hide,
         "Xlib error: XDefineCursor(window.display, window.window, window.emptyCursor) returned 0"},
        {[](Xlib& x) { x.XFlush = [](Display*) { return 0; }; }, hide,
         "Xlib error: window.display.XFlush() returned 0"},
        {[](Xlib& x) { x.XSendEvent = [](Display*, Window, Bool, long, XEvent*) { return Status(0); }; },
         fullscreenOn,
         "Xlib error: window.display.XSendEvent(window.display.DefaultRootWindow(), 0,\n"
         "                          SubstructureRedirectMask or SubstructureNotifyMask,\n"
         "                          addr xev) returned 0"},
        {[](Xlib& x) { x.XFlush = [](Display*) { return 0; }; }, fullscreenOn,
         "Xlib error: window.display.XFlush() returned 0"},
        {[](Xlib& x) { x.XGetWindowAttributes = [](Display*, Window, XWindowAttributes*) { return Status(0); }; },
         [&] { size(window); },
         "Xlib error: XGetWindowAttributes(window.display, window.window, addr(attribs)) returned 0"},
    };
    for (const Case& c : cases) {
        c.breakEntry(xlib);
        try {
            c.operation();
            ADD_FAILURE() << "no error: " << c.message;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.kind(), "Exception");
            EXPECT_EQ(e.message(), c.message);
        }
        xlib = realXlib;
    }
}

TEST_F(WindowTest, WithoutADisplayTheProgramEndsWithItsLine) {
    EXPECT_EXIT(
        {
            ::setenv("DISPLAY", ":4095", 1);
            createWindow("nowhere");
        },
        ::testing::ExitedWithCode(1), "^Failed to open display\n$");
}

}  // namespace
