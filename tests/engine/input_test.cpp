// The engine's input step on the real X server, fed by xdotool.

#include "testing/x11_fixture.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "orvelt/engine.hpp"
#include "orvelt/support/errors.hpp"
#include "testing/expected_errors.hpp"

// Last: the Xlib headers define macros such as Bool.
#include "orvelt/platform/linux/xlib.hpp"

using namespace orvelt;
using namespace orvelt::testing;

namespace {

bool isExposure(const Event& e) { return e.eventType == EventType::ResizedWindow; }

class EngineInputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadXlib(); }

    // An engine as initEngine leaves it, on a fresh focused window with the pointer at
    // (400, 300) inside it and every event of its creation already taken.
    void SetUp() override {
        engine.window = createWindow("engine input");
        collect(engine.window, isExposure, 1);
        run("xdotool windowfocus --sync " + id() + " mousemove --window " + id() + " 400 300");
        eventsUpToNow(engine.window);
    }

    std::string id() const { return std::to_string(engine.window.window); }

    // Runs the X tool and waits until what it caused has reached the window's connection,
    // so that the next updateInputs sees all of it in one call: the tool has had all its
    // requests handled when it exits, and the server sends the events they caused before
    // it answers a later request.
    void input(const std::string& xdotoolArguments) {
        run("xdotool " + xdotoolArguments);
        getMousePosition(engine.window);  // a round trip
    }

    // The first call, which moves the engine to Running.
    void start() { ASSERT_EQ(updateInputs(engine), EngineState::Running); }

    Engine engine;
};

TEST_F(EngineInputTest, FirstCallRunsReportsASizeAndTakesThePointerPosition) {
    int resizes = 0;
    engine.resizeHandler = [&](Engine& e) {
        EXPECT_EQ(&e, &engine);
        ++resizes;
    };
    EXPECT_FALSE(windowWasResized(engine));
    EXPECT_EQ(updateInputs(engine), EngineState::Running);
    EXPECT_TRUE(windowWasResized(engine));
    EXPECT_EQ(resizes, 1);
    EXPECT_EQ(engine.eventsProcessed, 0u);
    EXPECT_EQ(engine.mousePosition, newVec2f(400, 300));
    EXPECT_EQ(engine.mouseMove, newVec2f(0, 0));

    // The flag is never cleared, so the handler runs at the end of every call.
    for (int call = 2; call <= 3; ++call) {
        EXPECT_EQ(updateInputs(engine), EngineState::Running);
        EXPECT_TRUE(windowWasResized(engine));
        EXPECT_EQ(resizes, call);
    }
    EXPECT_EQ(getWindow(engine).window, engine.window.window);
}

TEST_F(EngineInputTest, PressesAndReleasesLastOneCallWhileHeldKeysStayDown) {
    start();
    input("key a keydown b");
    updateInputs(engine);
    EXPECT_TRUE(keyWasPressed(engine, Key::A));
    EXPECT_TRUE(engine.keyWasReleased.test(size_t(Key::A)));
    EXPECT_FALSE(keyIsDown(engine, Key::A));
    EXPECT_TRUE(keyWasPressed(engine, Key::B));
    EXPECT_TRUE(keyIsDown(engine, Key::B));
    EXPECT_FALSE(engine.keyWasReleased.test(size_t(Key::B)));

    updateInputs(engine);
    EXPECT_EQ(engine.keyWasPressed.count(), 0u);
    EXPECT_EQ(engine.keyWasReleased.count(), 0u);
    EXPECT_TRUE(keyIsDown(engine, Key::B));

    input("keyup b");
    updateInputs(engine);
    EXPECT_FALSE(keyIsDown(engine, Key::B));
    EXPECT_FALSE(keyWasPressed(engine, Key::B));
    EXPECT_TRUE(engine.keyWasReleased.test(size_t(Key::B)));
    EXPECT_EQ(engine.keyIsDown.count(), 0u);
}

TEST_F(EngineInputTest, AutoRepeatPressesTheHeldKeyAgain) {
    start();
    input("keydown Right");
    updateInputs(engine);
    ASSERT_TRUE(keyWasPressed(engine, Key::Right));
    input("sleep 0.8");
    updateInputs(engine);
    EXPECT_TRUE(keyWasPressed(engine, Key::Right));
    EXPECT_TRUE(keyIsDown(engine, Key::Right));
    EXPECT_FALSE(engine.keyWasReleased.test(size_t(Key::Right)));
    input("keyup Right");
    updateInputs(engine);
    EXPECT_FALSE(keyIsDown(engine, Key::Right));
}

// The press happened before the engine looked, as for a key held when the window got
// the focus.
TEST_F(EngineInputTest, AReleaseWithoutARecordedPressIsStillAReleaseAndAddsNothingDown) {
    start();
    input("keydown c");
    pendingEvents(engine.window);
    input("keyup c");
    updateInputs(engine);
    EXPECT_TRUE(engine.keyWasReleased.test(size_t(Key::C)));
    EXPECT_FALSE(keyWasPressed(engine, Key::C));
    EXPECT_EQ(engine.keyIsDown.count(), 0u);
}

TEST_F(EngineInputTest, MotionKeepsOnlyTheLastStepAndThePositionStays) {
    start();
    input("mousemove --window " + id() + " 10 10 mousemove --window " + id() + " 12 15");
    updateInputs(engine);
    EXPECT_EQ(engine.mousePosition, newVec2f(12, 15));
    EXPECT_EQ(engine.mouseMove, newVec2f(2, 5));

    updateInputs(engine);
    EXPECT_EQ(engine.mousePosition, newVec2f(12, 15));
    EXPECT_EQ(engine.mouseMove, newVec2f(0, 0));

    input("mousemove --window " + id() + " 2 40");
    updateInputs(engine);
    EXPECT_EQ(engine.mouseMove, newVec2f(-10, 25));
}

TEST_F(EngineInputTest, ButtonsAndWheel) {
    using enum MouseButton;
    start();
    input("mousedown 1 click 3");
    updateInputs(engine);
    EXPECT_EQ(engine.mouseIsDown, MouseButtonSet().set(size_t(LeftButton)));
    EXPECT_EQ(engine.mouseWasPressed,
              MouseButtonSet().set(size_t(LeftButton)).set(size_t(RightButton)));
    EXPECT_EQ(engine.mouseWasReleased, MouseButtonSet().set(size_t(RightButton)));
    EXPECT_EQ(engine.mouseWheel, 0.0f);

    input("mouseup 1");
    updateInputs(engine);
    EXPECT_EQ(engine.mouseIsDown.count(), 0u);
    EXPECT_EQ(engine.mouseWasPressed.count(), 0u);
    EXPECT_EQ(engine.mouseWasReleased, MouseButtonSet().set(size_t(LeftButton)));

    // A notch presses no button but its release is the unmapped button's.
    for (auto [button, amount] : {std::pair{"4", 1.0f}, {"5", -1.0f}}) {
        input(std::string("click ") + button);
        updateInputs(engine);
        EXPECT_EQ(engine.mouseWheel, amount) << button;
        EXPECT_EQ(engine.mouseWasPressed.count(), 0u) << button;
        EXPECT_EQ(engine.mouseWasReleased, MouseButtonSet().set(size_t(UnmappedButton))) << button;
        EXPECT_EQ(engine.mouseIsDown.count(), 0u) << button;
    }
    updateInputs(engine);
    EXPECT_EQ(engine.mouseWheel, 0.0f);
    EXPECT_EQ(engine.mouseWasReleased.count(), 0u);
}

// Sends the window manager's close request from another connection.
void closeWindow(const NativeWindow& window) {
    Display* other = xlib.XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XEvent xev{};
    xev.xclient.type = ClientMessage;
    xev.xclient.window = window.window;
    xev.xclient.message_type = xlib.XInternAtom(other, "WM_PROTOCOLS", False);
    xev.xclient.format = 32;
    xev.xclient.data.l[0] = static_cast<long>(xlib.XInternAtom(other, "WM_DELETE_WINDOW", False));
    xlib.XSendEvent(other, window.window, False, 0, &xev);
    xlib.XFlush(other);
    ::XCloseDisplay(other);
}

TEST_F(EngineInputTest, ClosingDuringTheFirstCallShutsDownAndTheStepCannotRunAgain) {
    int exits = 0;
    std::vector<std::string> order;
    engine.exitHandler = [&](Engine& e) {
        EXPECT_EQ(e.state, EngineState::Shutdown);
        ++exits;
        order.push_back("exit");
    };
    engine.resizeHandler = [&](Engine&) { order.push_back("resize"); };
    closeWindow(engine.window);
    input("key q");
    EXPECT_EQ(updateInputs(engine), EngineState::Shutdown);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(order, (std::vector<std::string>{"exit", "resize"}));
    // The events after the close are still applied.
    EXPECT_TRUE(keyWasPressed(engine, Key::Q));

    EXPECT_EQ(raised([&] { updateInputs(engine); }),
              "AssertionDefect: engine(127, 10) `engine.state in [Starting, Running]` ");
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(keyWasPressed(engine, Key::Q));
}

TEST_F(EngineInputTest, TheEventHandlerSeesEveryEventBeforeItIsApplied) {
    std::vector<Event> seen;
    std::vector<bool> downWhenSeen;
    std::vector<uint64_t> countWhenSeen;
    engine.eventHandler = [&](Engine& e, const Event& event) {
        seen.push_back(event);
        downWhenSeen.push_back(keyIsDown(e, Key::D));
        countWhenSeen.push_back(e.eventsProcessed);
    };
    start();
    // Two resizes of which the second changes nothing in the engine.
    input("windowsize " + id() + " 700 500 windowsize " + id() + " 600 400 keydown d");
    updateInputs(engine);
    ASSERT_GE(seen.size(), 3u) << lines(seen);
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), isExposure), seen.size() - 1)
        << lines(seen);
    EXPECT_EQ(seen.back(), (Event{.eventType = EventType::KeyPressed, .key = Key::D}));
    EXPECT_FALSE(downWhenSeen.back());
    EXPECT_TRUE(keyIsDown(engine, Key::D));
    EXPECT_EQ(engine.eventsProcessed, seen.size());
    for (size_t i = 0; i < countWhenSeen.size(); ++i) EXPECT_EQ(countWhenSeen[i], i + 1);
    input("keyup d");
}

TEST_F(EngineInputTest, AnErrorInACallbackEndsTheStepWithTheStateUnchanged) {
    engine.eventHandler = [](Engine&, const Event&) { throw ValueError("handler failed"); };
    int resizes = 0;
    engine.resizeHandler = [&](Engine&) { ++resizes; };
    input("key e key f");
    EXPECT_THROW(updateInputs(engine), ValueError);
    EXPECT_EQ(engine.state, EngineState::Starting);
    EXPECT_EQ(engine.eventsProcessed, 1u);
    EXPECT_EQ(engine.keyWasPressed.count(), 0u);
    EXPECT_EQ(resizes, 0);

    // The rest of that call's events are gone.
    engine.eventHandler = nullptr;
    EXPECT_EQ(updateInputs(engine), EngineState::Running);
    EXPECT_EQ(engine.keyWasPressed.count(), 0u);
    EXPECT_EQ(engine.eventsProcessed, 1u);
    EXPECT_EQ(resizes, 1);
}

}  // namespace
