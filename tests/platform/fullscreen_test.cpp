#include "x11_fixture.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <csignal>

// Last: the Xlib headers define macros such as Bool.
#include "orvelt/platform/linux/xlib.hpp"

extern char** environ;

using namespace orvelt;
using namespace orvelt::testing;

namespace {

// Full screen is the window manager's to grant: these tests run one, and stop it by its
// process id so that the other tests see a screen without one.
class FullscreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        loadXlib();
        run("xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null");
        char jwm[] = "jwm";
        char option[] = "-f";
        char config[] = JWM_CONFIG;
        char* argv[] = {jwm, option, config, nullptr};
        ASSERT_EQ(::posix_spawnp(&jwmPid, "jwm", nullptr, nullptr, argv, environ), 0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    static void TearDownTestSuite() {
        if (jwmPid > 0) {
            ::kill(jwmPid, SIGTERM);
            ::waitpid(jwmPid, nullptr, 0);
        }
    }
    static inline pid_t jwmPid = 0;

    static WindowSize sizeBecomes(const NativeWindow& window, WindowSize wanted) {
        WindowSize now = size(window);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (now != wanted && std::chrono::steady_clock::now() < deadline) {
            pendingEvents(window);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            now = size(window);
        }
        return now;
    }
};

TEST_F(FullscreenTest, OnFillsTheScreenAndOffRestoresTheWindow) {
    NativeWindow window = createWindow("full");
    collect(
        window, [](const Event& e) { return e.eventType == EventType::ResizedWindow; }, 1);
    EXPECT_EQ(size(window), (WindowSize{800, 600}));

    fullscreen(window, true);
    EXPECT_EQ(sizeBecomes(window, {1920, 1080}), (WindowSize{1920, 1080}));
    // The bigger window is exposed as a whole, which is how a resize reaches the engine.
    EXPECT_FALSE(
        collect(
            window, [](const Event& e) { return e.eventType == EventType::ResizedWindow; }, 1)
            .empty());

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
