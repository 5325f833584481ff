/*
 * Checks the X11 window layer against a live X server: creation and centring, the text raised when
 * a checked Xlib call returns 0, how keys, buttons, wheel and pointer become Events, client
 * messages, uncovering, and the logging of protocol errors. Xlib is reached only through the
 * global table xlib. The suite loads it once and keeps a copy in realXlib. Tests swap single
 * entries for captureless fakes that may forward to that copy, and TearDown restores the table.
 * Input comes from shell tools such as xdotool and setxkbmap. Results are gathered by polling
 * pending events until a condition holds or time runs out.
 */
#include "testing/x11_fixture.hpp"

#include <cstdlib>
#include <regex>

#include "orvelt/support/errors.hpp"
#include "orvelt/support/logging.hpp"
#include "testing/expected_errors.hpp"

// Last: the Xlib headers define macros such as Bool.
#include "orvelt/platform/linux/xlib.hpp"

using namespace orvelt;
using namespace orvelt::testing;

namespace {

// The table as loadXlib filled it, for fakes that pass through to the real library.
Xlib realXlib;

// Matches the event that the window makes of exposure and of configure notifications; the tests
// wait on it for the first map and for uncovering.
bool isExposure(const Event& e) { return e.eventType == EventType::ResizedWindow; }

class WindowTest : public ::testing::Test {
protected:
    // Loads the library once for the suite and snapshots the filled table, so every later fake can
    // forward to the real entries and every test can be reset to them.
    static void SetUpTestSuite() {
        loadXlib();
        realXlib = xlib;
    }
    // Puts back every entry a test replaced, so a fake installed in one test never reaches the
    // next.
    void TearDown() override { xlib = realXlib; }

    // A new window on top of all others, focused, with the pointer inside and its first
    // exposure already taken.
    static NativeWindow freshWindow(std::string_view title = "input") {
        NativeWindow window = createWindow(title);
        // Waits for the first ResizedWindow, so the window is mapped and viewable before it is
        // focused.
        collect(window, isExposure, 1);
        std::string id = std::to_string(window.window);
        // --sync blocks until focus has moved; 400 300 is the centre of the 800×600 window, so key
        // and button events go to it.
        run("xdotool windowfocus --sync " + id + " mousemove --window " + id + " 400 300");
        // Drops whatever focusing and moving produced, so each test starts from an empty queue.
        eventsUpToNow(window);
        return window;
    }

    static XWindowAttributes attributesOf(const NativeWindow& window) {
        XWindowAttributes attribs{};
        // Goes to realXlib directly, so a fake that a test placed in the table cannot change what
        // the check reads.
        realXlib.XGetWindowAttributes(window.display, window.window, &attribs);
        return attribs;
    }
};

TEST_F(WindowTest, OpensTitledAndMappedAtTheCentreOfTheScreen) {
    NativeWindow window = createWindow("Lumi test");
    ASSERT_NE(window.display, nullptr);
    // createWindow builds its cursor up front; 0 would mean no cursor was made.
    EXPECT_NE(window.emptyCursor, 0u);
    EXPECT_EQ(collect(window, isExposure, 1).size(), 1u);

    XWindowAttributes attribs = attributesOf(window);
    // 560 and 240 put the 800×600 window in the middle of a 1920×1080 root: (1920 − 800) / 2 and
    // (1080 − 600) / 2.
    EXPECT_EQ(attribs.x, 560);
    EXPECT_EQ(attribs.y, 240);
    EXPECT_EQ(attribs.map_state, IsViewable);
    EXPECT_EQ(size(window), (WindowSize{800, 600}));
    // xprop prints the properties in the order asked for; the icon name is the fixed word window
    // whatever the title.
    EXPECT_EQ(
        run("xprop -id " + std::to_string(window.window) + " WM_NAME WM_ICON_NAME WM_PROTOCOLS"),
        "WM_NAME(STRING) = \"Lumi test\"\n"
        "WM_ICON_NAME(STRING) = \"window\"\n"
        "WM_PROTOCOLS(ATOM): protocols  WM_DELETE_WINDOW\n");
}

// A global rather than a capture: the table's entries are plain function pointers, so the fakes
// assigned to them must be lambdas without captures.
int fakeRootWidth = 0;

// Only the root window's width decides the position: on a screen narrower than the window
// the division rounds towards zero.
TEST_F(WindowTest, CentresOnNarrowScreensRoundingTowardsZero) {
    // Fakes only the root's width; the query on the window itself and the root's height pass
    // through unchanged, so y stays 240.
    xlib.XGetWindowAttributes = [](Display* display, Window w, XWindowAttributes* attribs) {
        Status status = realXlib.XGetWindowAttributes(display, w, attribs);
        if (w == attribs->root) attribs->width = fakeRootWidth;
        return status;
    };
    // Each pair traces (rootWidth − 800) / 2 in integer division: 799 gives −1 / 2 = 0, 790 gives
    // −10 / 2 = −5, 1000 gives 200 / 2 = 100.
    for (auto [rootWidth, x] : {std::pair{799, 0}, {790, -5}, {1000, 100}}) {
        fakeRootWidth = rootWidth;
        NativeWindow window = createWindow("narrow");
        EXPECT_EQ(attributesOf(window).x, x) << rootWidth;
        EXPECT_EQ(attributesOf(window).y, 240);
    }
}

// The connection the last createWindow opened.
Display* openedDisplay = nullptr;

// Every tested call, made to fail once, with the whole message it raises.
TEST_F(WindowTest, EachTestedCallThatReturnsZeroRaisesItsMessage) {
    // Made with the real table before any entry is broken; the hide, fullscreen and size cases act
    // on it.
    NativeWindow window = createWindow("errors");
    struct Case {
        std::function<void(Xlib&)> breakEntry;
        std::function<void()> operation;
        std::string message;
    };
    // Each create case opens a connection of its own, which the XOpenDisplay wrapper below records
    // so the loop can close it.
    auto create = [] { createWindow("broken"); };
    auto hide = [&] { hideSystemCursor(window); };
    auto fullscreenOn = [&] { fullscreen(window, true); };
    // The two XFlush cases raise the same text and differ only in the operation that reaches the
    // flush.
    const std::vector<Case> cases{
        {[](Xlib& x) { x.XInitThreads = [] { return Status(0); }; }, create,
         "Xlib error: XInitThreads() returned 0"},
        {[](Xlib& x) {
             // Failing every attribute query stops createWindow at its first one, the root
             // window's, before any of the later calls.
             x.XGetWindowAttributes = [](Display*, Window, XWindowAttributes*) {
                 return Status(0);
             };
         },
         create, "Xlib error: display.XGetWindowAttributes(rootWindow, addr(attribs)) returned 0"},
        {[](Xlib& x) {
             x.XSetStandardProperties = [](Display*, Window, const char*, const char*, Pixmap,
                                           char**, int, XSizeHints*) { return 0; };
         },
         create,
         "Xlib error: XSetStandardProperties(display, window, title, \"window\", 0, nil, 0, nil) "
         "returned 0"},
        {[](Xlib& x) { x.XSelectInput = [](Display*, Window, long) { return 0; }; }, create,
         "Xlib error: XSelectInput(display, window, PointerMotionMask or ButtonPressMask or\n"
         "    ButtonReleaseMask or\n    KeyPressMask or\n    KeyReleaseMask or\n    ExposureMask) "
         "returned 0"},
        {[](Xlib& x) { x.XMapWindow = [](Display*, Window) { return 0; }; }, create,
         "Xlib error: XMapWindow(display, window) returned 0"},
        {[](Xlib& x) {
             x.XSetWMProtocols = [](Display*, Window, Atom*, int) { return Status(0); };
         },
         create, "Xlib error: XSetWMProtocols(display, window, addr(deleteMessage), 1) returned 0"},
        {[](Xlib& x) { x.XFreePixmap = [](Display*, Pixmap) { return 0; }; }, create,
         "Xlib error: display.XFreePixmap(pixmap) returned 0"},
        {[](Xlib& x) { x.XDefineCursor = [](Display*, Window, Cursor) { return 0; }; }, hide,
         "Xlib error: XDefineCursor(window.display, window.window, window.emptyCursor) returned 0"},
        {[](Xlib& x) { x.XFlush = [](Display*) { return 0; }; }, hide,
         "Xlib error: window.display.XFlush() returned 0"},
        {[](Xlib& x) {
             x.XSendEvent = [](Display*, Window, Bool, long, XEvent*) { return Status(0); };
         },
         fullscreenOn,
         "Xlib error: window.display.XSendEvent(window.display.DefaultRootWindow(), 0,\n"
         "                          SubstructureRedirectMask or SubstructureNotifyMask,\n"
         "                          addr xev) returned 0"},
        {[](Xlib& x) { x.XFlush = [](Display*) { return 0; }; }, fullscreenOn,
         "Xlib error: window.display.XFlush() returned 0"},
        {[](Xlib& x) {
             // Here the window already exists, so the failing query is the one that size makes on
             // the window.
             x.XGetWindowAttributes = [](Display*, Window, XWindowAttributes*) {
                 return Status(0);
             };
         },
         [&] { size(window); },
         "Xlib error: XGetWindowAttributes(window.display, window.window, addr(attribs)) returned "
         "0"},
    };
    for (const Case& c : cases) {
        // Reset each round, so a case that fails before any connection is opened, such as
        // XInitThreads, closes nothing left over from the case before.
        openedDisplay = nullptr;
        // Installed again every round because the previous round put realXlib back.
        xlib.XOpenDisplay = [](const char* name) {
            return openedDisplay = realXlib.XOpenDisplay(name);
        };
        // Applied after the wrapper, so a connection is still recorded while the broken entry is
        // in place.
        c.breakEntry(xlib);
        EXPECT_EQ(raised(c.operation), "Exception: " + c.message);
        // Restores the table before the next case breaks a different entry, so only one call fails
        // at a time.
        xlib = realXlib;
        // A failed creation leaves its connection open, as it would for the rest of the
        // process; closing it here keeps the cases from leaking one connection each.
        if (openedDisplay) ::XCloseDisplay(openedDisplay);
    }
}

// EXPECT_EXIT runs the body in a child process, so setting DISPLAY there leaves the other tests'
// environment alone. The child must exit with code 1 after writing exactly that line to standard
// error.
TEST_F(WindowTest, WithoutADisplayTheProgramEndsWithItsLine) {
    EXPECT_EXIT(
        {
            ::setenv("DISPLAY", ":4095", 1);
            createWindow("nowhere");
        },
        ::testing::ExitedWithCode(1), "^Failed to open display\n$");
}

bool isKey(const Event& e) {
    return e.eventType == EventType::KeyPressed || e.eventType == EventType::KeyReleased;
}
// Wheel steps come from button presses, so they are gathered with the buttons.
bool isMouse(const Event& e) {
    return e.eventType == EventType::MousePressed || e.eventType == EventType::MouseReleased ||
           e.eventType == EventType::MouseWheel;
}
Event keyEvent(EventType type, Key key) { return {.eventType = type, .key = key}; }

// Restores the US layout however the test ends: other tests type key names.
struct UsLayoutAfterwards {
    // Uses std::system and ignores its result, so restoring the layout cannot itself add a
    // failure.
    ~UsLayoutAfterwards() { std::system("setxkbmap us"); }
};

// Every key of the table, typed by its US name, arrives as its own Key. xdotool wraps some
// keys in presses of a modifier they do not need, so what counts is the order in which
// the keys are first pressed, and that each press has its release.
TEST_F(WindowTest, EveryKeyOfTheTableArrivesAsItsKey) {
    // Declared first, so the layout is put back whichever assertion ends the test.
    UsLayoutAfterwards restore;
    // Set before the window exists, so each name below types the key that it names.
    run("setxkbmap us");
    NativeWindow window = freshWindow();
    const std::vector<std::string> usNames{"Escape",
                                           "F1",
                                           "F2",
                                           "F3",
                                           "F4",
                                           "F5",
                                           "F6",
                                           "F7",
                                           "F8",
                                           "F9",
                                           "F10",
                                           "F11",
                                           "F12",
                                           "grave",
                                           "1",
                                           "2",
                                           "3",
                                           "4",
                                           "5",
                                           "6",
                                           "7",
                                           "8",
                                           "9",
                                           "0",
                                           "minus",
                                           "equal",
                                           "a",
                                           "b",
                                           "c",
                                           "d",
                                           "e",
                                           "f",
                                           "g",
                                           "h",
                                           "i",
                                           "j",
                                           "k",
                                           "l",
                                           "m",
                                           "n",
                                           "o",
                                           "p",
                                           "q",
                                           "r",
                                           "s",
                                           "t",
                                           "u",
                                           "v",
                                           "w",
                                           "x",
                                           "y",
                                           "z",
                                           "Tab",
                                           "Caps_Lock",
                                           "Shift_L",
                                           "Shift_R",
                                           "Control_L",
                                           "Control_R",
                                           "Super_L",
                                           "Super_R",
                                           "Alt_L",
                                           "Alt_R",
                                           "space",
                                           "Return",
                                           "BackSpace",
                                           "bracketleft",
                                           "bracketright",
                                           "semicolon",
                                           "apostrophe",
                                           "backslash",
                                           "comma",
                                           "period",
                                           "slash",
                                           "Up",
                                           "Down",
                                           "Left",
                                           "Right",
                                           "Prior",
                                           "Next",
                                           "Home",
                                           "End",
                                           "Insert",
                                           "Delete",
                                           "Print",
                                           "Scroll_Lock",
                                           "Pause"};
    // One name per table entry; if the table grows, this stops the test before names and Keys fall
    // out of step.
    ASSERT_EQ(usNames.size(), KeyTypeMap.size());
    std::string command = "xdotool key --delay 0";
    std::string expected;
    for (size_t i = 0; i < usNames.size(); ++i) {
        command += " " + usNames[i];
        // The i-th name is expected to arrive as the Key of value i + 1.
        expected += toString(static_cast<Key>(i + 1)) + "\n";
    }
    // The second Caps_Lock unlocks again; KP_1 has no entry, nor has the Num_Lock that
    // xdotool presses with it. The closing Escape marks the end.
    command += " Caps_Lock KP_1 Escape";
    // KP_1 and its Num_Lock both arrive unmapped, but each Key is listed once, so one line stands
    // for both.
    expected += "UnmappedKey\n";
    run(command);

    std::vector<Event> events = eventsUntil(window, [](const std::vector<Event>& events) {
        // More than two events are required because the opening Escape press and release alone
        // would otherwise end the wait; the closing Escape is the last key typed.
        return events.size() > 2 && events.back() == keyEvent(EventType::KeyReleased, Key::Escape);
    });
    std::string firstPressed;
    // Presses minus releases for each Key, indexed by the Key's value.
    std::array<int, keyCount> held{};
    for (const Event& e : events) {
        if (!isKey(e)) continue;
        int& count = held[static_cast<size_t>(e.key)];
        if (e.eventType == EventType::KeyPressed) {
            // A Key is listed only on a press while it is not held and only if it is not listed
            // yet; the closing Escape, listed first, is counted in held but not listed again.
            if (count++ == 0 && firstPressed.find(toString(e.key) + "\n") == std::string::npos) {
                firstPressed += toString(e.key) + "\n";
            }
        } else {
            --count;
        }
    }
    EXPECT_EQ(firstPressed, expected);
    // All zero means every Key was released as often as it was pressed, repeats included.
    EXPECT_EQ(held, (std::array<int, keyCount>{})) << "every press has its release";
}

// The key is the place on the keyboard, not what the layout makes of it: with a German
// layout the key that types y is the one at the place of Z on a US keyboard.
TEST_F(WindowTest, KeysFollowTheKeycodeWhateverTheLayout) {
    UsLayoutAfterwards restore;
    NativeWindow window = freshWindow();
    // Under de the keysyms y and z swap places, so typing y then z presses the keys at US Z and US
    // Y: Key::Z, then Key::Y.
    run("setxkbmap de");
    run("xdotool key --delay 0 y z");
    EXPECT_EQ(
        collect(window, isKey, 4),
        (std::vector<Event>{
            keyEvent(EventType::KeyPressed, Key::Z), keyEvent(EventType::KeyReleased, Key::Z),
            keyEvent(EventType::KeyPressed, Key::Y), keyEvent(EventType::KeyReleased, Key::Y)}));
}

TEST_F(WindowTest, AHeldKeyRepeatsAsPressesWithOneReleaseAtTheEnd) {
    NativeWindow window = freshWindow();
    // Holding for 0.8 s lets auto-repeat start; the whole line runs in one shell, so run returns
    // only after the release.
    run("xdotool keydown a; sleep 0.8; xdotool keyup a");
    std::vector<Event> keys;
    // Rebuilds keys from the full list that eventsUntil passes each time, and stops at the first
    // key release.
    eventsUntil(window, [&](const std::vector<Event>& events) {
        keys.clear();
        std::copy_if(events.begin(), events.end(), std::back_inserter(keys), isKey);
        return !keys.empty() && keys.back().eventType == EventType::KeyReleased;
    });
    // At least two presses before the release show that the repeat arrived as presses.
    ASSERT_GE(keys.size(), 3u) << lines(keys);
    // Every key but the last must be a press of A, so a release in the middle of the repeat fails
    // here.
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        EXPECT_EQ(keys[i], keyEvent(EventType::KeyPressed, Key::A)) << i;
    }
    EXPECT_EQ(keys.back(), keyEvent(EventType::KeyReleased, Key::A));
}

TEST_F(WindowTest, ButtonsWheelAndMotion) {
    NativeWindow window = freshWindow();
    using enum EventType;
    using enum MouseButton;
    // Seven clicks give fourteen events: 1, 2 and 3 map to named buttons, 4 and 5 press as wheel
    // steps of +1 and −1 whose releases come unmapped, and 6 and 7 are unmapped both ways.
    run("xdotool click 1 click 2 click 3 click 4 click 5 click 6 click 7");
    EXPECT_EQ(collect(window, isMouse, 14),
              (std::vector<Event>{
                  {.eventType = MousePressed, .button = LeftButton},
                  {.eventType = MouseReleased, .button = LeftButton},
                  {.eventType = MousePressed, .button = MiddleButton},
                  {.eventType = MouseReleased, .button = MiddleButton},
                  {.eventType = MousePressed, .button = RightButton},
                  {.eventType = MouseReleased, .button = RightButton},
                  {.eventType = MouseWheel, .amount = 1.0f},
                  {.eventType = MouseReleased, .button = UnmappedButton},
                  {.eventType = MouseWheel, .amount = -1.0f},
                  {.eventType = MouseReleased, .button = UnmappedButton},
                  {.eventType = MousePressed, .button = UnmappedButton},
                  {.eventType = MouseReleased, .button = UnmappedButton},
                  {.eventType = MousePressed, .button = UnmappedButton},
                  {.eventType = MouseReleased, .button = UnmappedButton},
              }));

    // The coordinates are relative to the window, so the MouseMoved reports exactly 10, 20.
    run("xdotool mousemove --window " + std::to_string(window.window) + " 10 20");
    auto moves = collect(
        window, [](const Event& e) { return e.eventType == MouseMoved; }, 1);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), (Event{.eventType = MouseMoved, .x = 10, .y = 20}));
}

// The pointer is reported relative to the window also where the window does not reach.
TEST_F(WindowTest, MousePositionFollowsThePointerOutsideTheWindowToo) {
    NativeWindow window = freshWindow();
    // With the window at 560, 240, the pairs give (40, 60) inside it, and (−460, −190) and (1340,
    // 760) outside: left and above go negative, and beyond the window they exceed 800×600.
    for (auto [rootX, rootY] : {std::pair{600, 300}, {100, 50}, {1900, 1000}}) {
        run("xdotool mousemove " + std::to_string(rootX) + " " + std::to_string(rootY));
        EXPECT_EQ(getMousePosition(window),
                  newVec2f(static_cast<float>(rootX - 560), static_cast<float>(rootY - 240)));
    }
}

// Another client, as a window manager would, sends client messages to the window.
TEST_F(WindowTest, DeleteWindowMessageQuitsAndOtherClientMessagesGiveNothing) {
    NativeWindow window = freshWindow();
    // A second connection plays the window manager; what it sends arrives at the window as a
    // ClientMessage.
    Display* other = xlib.XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    // Sends a 32-bit client message of atom type `type` whose first long is the atom `first`.
    // Event mask 0 delivers it to the window's creating client.
    auto send = [&](const char* type, const char* first) {
        XEvent xev{};
        xev.xclient.type = ClientMessage;
        xev.xclient.window = window.window;
        xev.xclient.message_type = xlib.XInternAtom(other, type, False);
        xev.xclient.format = 32;
        xev.xclient.data.l[0] = static_cast<long>(xlib.XInternAtom(other, first, False));
        xlib.XSendEvent(other, window.window, False, 0, &xev);
        xlib.XFlush(other);
    };
    // Of the three, only the WM_DELETE_WINDOW protocol should yield an event; another protocol,
    // and a message of another type, give nothing.
    send("WM_PROTOCOLS", "WM_TAKE_FOCUS");
    send("_LUMI_TEST", "WM_STATE");
    send("WM_PROTOCOLS", "WM_DELETE_WINDOW");
    auto events =
        eventsUntil(window, [](const std::vector<Event>& events) { return !events.empty(); });
    // Exactly one Quit and nothing after it shows that the two earlier messages, which arrived
    // first, produced no event.
    EXPECT_EQ(events, (std::vector<Event>{{.eventType = EventType::Quit}}));
    EXPECT_EQ(eventsUpToNow(window), std::vector<Event>{});

    // A synthetic ConfigureNotify with the unchanged 800×600 size still yields ResizedWindow.
    XEvent configure{};
    configure.xconfigure.type = ConfigureNotify;
    configure.xconfigure.event = window.window;
    configure.xconfigure.window = window.window;
    configure.xconfigure.width = 800;
    configure.xconfigure.height = 600;
    xlib.XSendEvent(other, window.window, False, 0, &configure);
    xlib.XFlush(other);
    EXPECT_EQ(collect(window, isExposure, 1),
              (std::vector<Event>{{.eventType = EventType::ResizedWindow}}));
    ::XCloseDisplay(other);
}

// A window that covers ours and goes away uncovers it without any change of size.
TEST_F(WindowTest, UncoveringTheWindowReportsAResize) {
    NativeWindow window = freshWindow();
    // The clock at 600, 300 lies within the window's span of 560..1360 by 240..840, so it covers
    // part of it; echo $! yields the clock's process id.
    std::string pid = run("xclock -geometry 300x300+600+300 >/dev/null 2>&1 & echo $!");
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    // Without a visible clock, killing it could uncover nothing.
    ASSERT_TRUE(waitUntil([&] { return !outputOf("xdotool search --onlyvisible --pid " + pid).empty(); }))
        << "xclock never showed";
    // Drains what the clock's appearance caused, so the ResizedWindow collected below comes from
    // its removal.
    eventsUpToNow(window);
    run("kill " + pid);
    EXPECT_FALSE(collect(window, isExposure, 1).empty());
    // The size stays 800×600, so the event reported a redraw, not a change of size.
    EXPECT_EQ(size(window), (WindowSize{800, 600}));
}

// Records each logged line as label, a space and the message, for as long as it lives.
struct CapturedLog {
    std::vector<std::string> lines;
    CapturedLog() {
        // Clears first, so no other handler sees or prints the test's messages.
        clearLogHandlers();
        addLogHandler([this](Level level, std::string_view message) {
            lines.push_back(std::string(levelLabel(level)) + " " + std::string(message));
        });
    }
    // Removes the handler before the object dies, since the handler captures this; it also resets
    // the filter, so a test's setting does not carry over.
    ~CapturedLog() {
        clearLogHandlers();
        setLogFilter(Level::All);
    }
};

TEST_F(WindowTest, ErrorLoggerWritesTheErrorRecordUnlessTheFilterIsAboveErrors) {
    // The codes print as characters: 9 is a tab, shown as '\t', 55 is '7' and 0 is '\x00'; the
    // all-ones resourceid prints as 2^64 − 1, 18446744073709551615.
    XErrorEvent error{};
    error.type = 0;
    error.resourceid = ~0UL;
    error.serial = 12;
    error.error_code = 9;
    error.request_code = 55;
    error.minor_code = 0;
    // The record is logged at Error level, so Warn and Error let it through while Fatal and None
    // drop it.
    for (auto [filter, logged] : {std::pair{Level::Warn, true},
                                  {Level::Error, true},
                                  {Level::Fatal, false},
                                  {Level::None, false}}) {
        // A new capture each round, so its destructor resets the filter before the next round.
        CapturedLog log;
        setLogFilter(filter);
        // Returns 0 in every round; the null display is printed only as "...".
        EXPECT_EQ(XErrorLogger(nullptr, &error), 0);
        std::vector<std::string> expected;
        if (logged) {
            expected.push_back(
                "ERROR Xlib: (theType: 0, display: ..., resourceid: 18446744073709551615, "
                "serial: 12, error_code: '\\t', request_code: '7', minor_code: '\\x00')");
        }
        EXPECT_EQ(log.lines, expected) << levelName(filter);
    }
}

// A request on a window that does not exist fails on the server; the error is logged when
// it comes back, and the program goes on.
TEST_F(WindowTest, AProtocolErrorIsLoggedAndTheProgramGoesOn) {
    CapturedLog log;
    NativeWindow window = freshWindow();
    // A copy with a window id past the real one, so the request goes to a window the server does
    // not have.
    NativeWindow missing = window;
    missing.window = window.window + 0x7777;
    // Raises nothing here: the failure comes back from the server later.
    hideSystemCursor(missing);
    // Polling pending events reads from the connection, and that is when the error arrives and the
    // handler logs it.
    eventsUntil(window, [&](const std::vector<Event>&) { return !log.lines.empty(); });
    ASSERT_EQ(log.lines.size(), 1u);
    // BadWindow (3) from ChangeWindowAttributes (2).
    EXPECT_TRUE(std::regex_match(
        log.lines[0],
        std::regex("ERROR Xlib: \\(theType: 0, display: \\.\\.\\., resourceid: " +
                   std::to_string(missing.window) +
                   ", serial: [0-9]+, error_code: '\\\\x03', request_code: '\\\\x02', "
                   "minor_code: '\\\\x00'\\)")))
        << log.lines[0];
    // The connection still answers normally after the error.
    EXPECT_EQ(size(window), (WindowSize{800, 600}));
    hideSystemCursor(window);
    // A request on the real window adds no line.
    EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
