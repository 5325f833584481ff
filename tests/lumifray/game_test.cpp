// The whole game as a player meets it: the real executable on the X server, the software
// GPU driver and the capture sound device, driven with real key events and looked at
// through the window's pixels.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/deadline.hpp"
#include "testing/shell.hpp"
#include "testing/temporary_folder.hpp"
#include "testing/window_manager.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvelt::testing::outputOf;
using orvelt::testing::PATIENCE;
using orvelt::testing::run;
using orvelt::testing::waitUntil;
using orvelt::testing::WindowManager;

// Enemies stay within 6 units of the centre, so all of them are in view, and never notice
// the player, so no bullet crosses it.
constexpr const char* SETTINGS = R"([player]
life = 4
maxspeed = 6.0
[level]
max_area_x = 6.0
max_area_y = 6.0
[enemy]
detection_range = 0.0
maxspeed = 0.5
hugging_distance = 0.0
targeting_time = 1.0
[bullet]
maxspeed = 8.0
[video]
fps = 30.0
)";

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct Shot {
    int width = 0;
    int height = 0;
    std::string pixels;  // RGB, row by row

    Rgb at(int x, int y) const {
        size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {static_cast<unsigned char>(pixels[i]), static_cast<unsigned char>(pixels[i + 1]),
                static_cast<unsigned char>(pixels[i + 2])};
    }
};

bool isWhite(Rgb c) { return c.r > 230 && c.g > 230 && c.b > 230; }
bool isRed(Rgb c) { return c.r > 200 && c.g < 60 && c.b < 60; }
bool isGreen(Rgb c) { return c.g > 80 && c.r < 60 && c.b < 60; }

// The window's contents as the X server holds them.
Shot capture(const std::string& window) {
    std::string ppm = outputOf("import -window " + window + " -depth 8 ppm:- 2>/dev/null");
    Shot shot;
    std::istringstream in(ppm);
    std::string magic;
    int maxValue = 0;
    in >> magic >> shot.width >> shot.height >> maxValue;
    in.get();
    if (magic != "P6" || maxValue != 255 || shot.width <= 0) return {};
    shot.pixels = ppm.substr(static_cast<size_t>(in.tellg()));
    if (shot.pixels.size() < static_cast<size_t>(shot.width) * shot.height * 3) return {};
    return shot;
}

// The centre of the white pixels, the player's disc; x = -1 when there are none.
std::pair<double, double> whiteCentre(const Shot& shot) {
    double sx = 0, sy = 0;
    long n = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (isWhite(shot.at(x, y))) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    }
    if (n == 0) return {-1, -1};
    return {sx / n, sy / n};
}

// Each look at the window runs import, which takes a share of the processor that the
// game needs, so the looks are spaced out.
bool waitFor(const std::function<bool()>& condition) {
    return waitUntil(condition, PATIENCE, std::chrono::milliseconds(50));
}

// Reads the sound device's output at the rate it would play, so that the mixer thread is
// paced as by a sound card, and notes whether anything but silence arrived.
class SoundSink {
public:
    explicit SoundSink(std::string path) : path_(std::move(path)) {
        ::mkfifo(path_.c_str(), 0600);
        thread_ = std::thread([this] { drain(); });
    }
    ~SoundSink() { finish(); }

    // Waits for the end of the output; whether anything but silence was played.
    bool finish() {
        if (thread_.joinable()) {
            // Unblocks the open when the game never opened the device.
            int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            thread_.join();
        }
        return heard_;
    }

private:
    void drain() {
        int fd = ::open(path_.c_str(), O_RDONLY);
        if (fd < 0) return;
        std::vector<unsigned char> chunk(17640);  // 0.1 s of 16-bit stereo at 44100 Hz
        size_t total = 0;
        for (;;) {
            ssize_t n = ::read(fd, chunk.data(), chunk.size());
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) {
                // Past the WAV header, a byte other than 0 is a sample other than silence.
                if (total + i >= 44 && chunk[i] != 0) heard_ = true;
            }
            total += static_cast<size_t>(n);
            std::this_thread::sleep_for(100ms);
        }
        ::close(fd);
    }

    std::string path_;
    std::atomic<bool> heard_{false};
    std::thread thread_;
};

// The game built beside this test, or the build of it that LUMIFRAY_GAME names.
fs::path gameExecutable() {
    const char* other = std::getenv("LUMIFRAY_GAME");
    return other && *other ? fs::path(other) : fs::path(LUMIFRAY_EXECUTABLE);
}

class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings are read from beside the executable, so the game runs from a copy.
        fs::copy_file(gameExecutable(), dir_ / "lumifray");
        std::ofstream(dir_ / "settings.ini") << SETTINGS;
    }

    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        sink_.reset();
    }

    void start() {
        sink_ = std::make_unique<SoundSink>((dir_ / "capture.wav").string());
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            if (std::string(*e).rfind("AUDIO_CAPTURE=", 0) != 0) env.emplace_back(*e);
        }
        env.push_back("AUDIO_CAPTURE=" + (dir_ / "capture.wav").string());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string program = (dir_ / "lumifray").string();
        char* argv[] = {program.data(), nullptr};
        ASSERT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    // The exit status, or -1 when the game is still running after the limit.
    int waitForExit(std::chrono::milliseconds limit) {
        int status = 0;
        bool exited = waitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
        if (!exited) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string file(const char* name) {
        std::ifstream in(dir_ / name);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    static void key(const std::string& action, const std::string& name) {
        run("xdotool " + action + " " + name);
    }

    // The game's window once it is mapped, focused for the keys to come; "" when none
    // appears.
    std::string findWindow() {
        std::string window;
        waitFor([&] {
            window = outputOf("xdotool search --onlyvisible --name '^Lumifray$' 2>/dev/null | head -n 1");
            while (!window.empty() && window.back() == '\n') window.pop_back();
            return !window.empty();
        });
        if (!window.empty()) outputOf("xdotool windowfocus --sync " + window + " 2>/dev/null");
        return window;
    }

    // Waits for the whole game to show in a frame of its window: the player in the middle.
    Shot firstFrame(const std::string& window) {
        Shot shot;
        waitFor([&] {
            shot = capture(window);
            return shot.width > 0 && isWhite(shot.at(shot.width / 2, shot.height / 2));
        });
        return shot;
    }

    void quit() {
        key("keydown", "Escape");
        int status = waitForExit(PATIENCE);
        key("keyup", "Escape");
        EXPECT_EQ(status, 0) << file("stderr");
        EXPECT_EQ(file("stderr"), "");
    }

    orvelt::testing::TemporaryFolder dir_{"lumifray-game"};
    pid_t pid_ = -1;
    std::unique_ptr<SoundSink> sink_;
};

TEST_F(GameTest, PlaysFromStartToEscape) {
    start();
    std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << file("stderr");

    // The first frames: the white player in the middle, the health bar near the top.
    Shot shot = firstFrame(window);
    ASSERT_GT(shot.width, 0) << file("stderr");
    const int w = shot.width, h = shot.height;
    const double unit = std::min(w, h) / 20.0;  // the view shows 20 units across the shorter side
    const int barY = static_cast<int>(h / 2 - 9 * unit);
    // Four lives: a bar four units wide.
    EXPECT_TRUE(isGreen(shot.at(w / 2, barY)));
    EXPECT_TRUE(isGreen(shot.at(static_cast<int>(w / 2 + 1.8 * unit), barY)));
    EXPECT_FALSE(isGreen(shot.at(static_cast<int>(w / 2 + 2.3 * unit), barY)));
    EXPECT_FALSE(isGreen(shot.at(w / 2, static_cast<int>(barY + 0.6 * unit))));
    long red = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) red += isRed(shot.at(x, y));
    // Five enemy squares of one unit each, somewhat shrunk by their walking pulse.
    EXPECT_GT(red, static_cast<long>(5 * 0.5 * unit * unit));
    EXPECT_LT(red, static_cast<long>(5 * 1.2 * unit * unit));

    // Holding the right arrow walks the player to the right.
    key("keydown", "Right");
    bool moved = waitFor([&] { return whiteCentre(capture(window)).first > w / 2 + 2 * unit; });
    key("keyup", "Right");
    EXPECT_TRUE(moved);
    auto [x, y] = whiteCentre(capture(window));
    EXPECT_NEAR(y, h / 2.0, 2);

    // R puts it back in the middle.
    key("key", "r");
    EXPECT_TRUE(waitFor([&] {
        auto centre = whiteCentre(capture(window));
        return std::abs(centre.first - w / 2.0) < 2 && std::abs(centre.second - h / 2.0) < 2;
    }));

    quit();
    EXPECT_EQ(file("stdout").rfind("Set log level to lvlWarn\n", 0), 0u) << file("stdout");
    // The music played.
    EXPECT_TRUE(sink_->finish());
}

// Seconds of processor time used by the game's main thread: the clock its game time runs on.
double gameClock(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) return 0;
    // After the command name: the state, ten other fields, then user and system time.
    std::istringstream fields(text.substr(nameEnd + 1));
    std::string field;
    for (int i = 0; i < 11; ++i) fields >> field;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A key held for 0.2 s: hundreds of passes of the game's loop, yet shorter than the delay
// after which the X server repeats it, each repeat being a press of its own.
void holdBriefly(const std::string& name) {
    run("xdotool keydown " + name + " sleep 0.2 keyup " + name);
}

// F1 and F2 change the game speed once per press however long the key stays down: the
// player's speed on screen, in units per second of the game's clock, shows the factor.
TEST_F(GameTest, F1HalvesAndF2DoublesTheSpeedOncePerPress) {
    // Slower than the other tests' player, so that each measurement spans a second or more
    // of the game's clock.
    const std::string fast = "maxspeed = 6.0";
    std::string settings = SETTINGS;
    settings.replace(settings.find(fast), fast.size(), "maxspeed = 2.0");
    std::ofstream(dir_ / "settings.ini") << settings;
    start();
    std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << file("stderr");
    Shot shot = firstFrame(window);
    ASSERT_GT(shot.width, 0) << file("stderr");
    const double centre = shot.width / 2.0;
    const double unit = std::min(shot.width, shot.height) / 20.0;

    // The speed factor, from the player walking right from the centre: between 0.5 and
    // 2.5 units (the edge is at 6), distance over the clock's time times the speed of 2.
    auto reached = [&](double units, double& x, double& t) {
        return waitFor([&] {
            x = whiteCentre(capture(window)).first;
            t = gameClock(pid_);
            return x > centre + units * unit;
        });
    };
    auto speedFactor = [&] {
        double x0 = 0, t0 = 0, x1 = 0, t1 = 0;
        key("keydown", "Right");
        bool measured = reached(0.5, x0, t0) && reached(2.5, x1, t1);
        key("keyup", "Right");
        key("key", "r");
        EXPECT_TRUE(waitFor(
            [&] { return std::abs(whiteCentre(capture(window)).first - centre) < 2; }));
        return measured && t1 > t0 ? (x1 - x0) / unit / (t1 - t0) / 2.0 : 0.0;
    };

    holdBriefly("F1");
    double halved = speedFactor();
    EXPECT_NEAR(halved, 0.5, 0.15);
    holdBriefly("F2");
    double doubled = speedFactor();
    EXPECT_NEAR(doubled, 1.0, 0.3);
    EXPECT_NEAR(doubled / halved, 2.0, 0.5);
    quit();
}

class FullScreenGameTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        windowManager_.emplace();
        ASSERT_TRUE(windowManager_->running());
    }
    void TearDown() override {
        GameTest::TearDown();
        windowManager_.reset();
    }

    static std::pair<int, int> screenSize() {
        std::istringstream in(run("xdotool getdisplaygeometry"));
        int w = 0, h = 0;
        in >> w >> h;
        return {w, h};
    }

    // Waits until the frames in the window have this size and the player in the middle.
    bool framesOfSize(const std::string& window, std::pair<int, int> wanted) {
        return waitFor([&] {
            Shot shot = capture(window);
            return shot.width == wanted.first && shot.height == wanted.second &&
                   isWhite(shot.at(shot.width / 2, shot.height / 2));
        });
    }

    std::optional<WindowManager> windowManager_;
};

TEST_F(FullScreenGameTest, StartsFullScreenAndF11Toggles) {
    start();
    std::string window = findWindow();
    ASSERT_FALSE(window.empty()) << file("stderr");
    EXPECT_TRUE(framesOfSize(window, screenSize()));
    key("key", "F11");
    EXPECT_TRUE(framesOfSize(window, {800, 600}));
    key("key", "F11");
    EXPECT_TRUE(framesOfSize(window, screenSize()));
    quit();
}

}  // namespace
