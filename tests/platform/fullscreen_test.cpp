#include <algorithm>
#include <optional>
#include <vector>

#include "testing/window_manager.hpp"
#include "testing/x11_fixture.hpp"

// Last: the Xlib headers define macros such as Bool.
#include "orvelt/platform/linux/xlib.hpp"

using namespace orvelt;
using namespace orvelt::testing;

namespace {

class FullscreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        loadXlib();
        windowManager.emplace();
    }
    static void TearDownTestSuite() { windowManager.reset(); }
    void SetUp() override { ASSERT_TRUE(windowManager->running()); }

    static inline std::optional<WindowManager> windowManager;

    // Waits until the window has the wanted size; the events that arrive meanwhile are
    // kept in `events`.
    WindowSize sizeBecomes(const NativeWindow& window, WindowSize wanted) {
        events = eventsUntil(window, [&](const std::vector<Event>&) { return size(window) == wanted; });
        return size(window);
    }

    std::vector<Event> events;
};

bool isExposure(const Event& e) { return e.eventType == EventType::ResizedWindow; }

TEST_F(FullscreenTest, OnFillsTheScreenAndOffRestoresTheWindow) {
    NativeWindow window = createWindow("full");
    collect(window, isExposure, 1);
    EXPECT_EQ(size(window), (WindowSize{800, 600}));

    fullscreen(window, true);
    EXPECT_EQ(sizeBecomes(window, {1920, 1080}), (WindowSize{1920, 1080}));
    // The bigger window is exposed as a whole, which is how a resize reaches the engine.
    EXPECT_TRUE(std::ranges::any_of(events, isExposure) || !collect(window, isExposure, 1).empty());

    fullscreen(window, false);
    EXPECT_EQ(sizeBecomes(window, {800, 600}), (WindowSize{800, 600}));

    // Asking twice is harmless.
    fullscreen(window, true);
    fullscreen(window, true);
    EXPECT_EQ(sizeBecomes(window, {1920, 1080}), (WindowSize{1920, 1080}));
    fullscreen(window, false);
    EXPECT_EQ(sizeBecomes(window, {800, 600}), (WindowSize{800, 600}));
}

}  // namespace
