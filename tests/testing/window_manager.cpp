#include "testing/window_manager.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>

#include "testing/deadline.hpp"
#include "testing/shell.hpp"

extern char** environ;

namespace orvelt::testing {
namespace {

// The window id that `xprop` prints for the property on `where` ("-root" or "-id <id>"),
// "" when the property is not set or the window does not exist.
std::string checkWindow(const std::string& where) {
    std::string text = outputOf("xprop " + where + " _NET_SUPPORTING_WM_CHECK 2>/dev/null");
    const std::string marker = "window id # ";
    size_t at = text.find(marker);
    if (at == std::string::npos) return "";
    size_t start = at + marker.size();
    size_t end = text.find_first_of(", \n", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The manager's own window named on the root window, "" while there is none. A property
// left by a manager that is gone names a window that no longer exists, or one that does
// not name itself.
std::string advertisedWindow() {
    std::string id = checkWindow("-root");
    return !id.empty() && checkWindow("-id " + id) == id ? id : "";
}

bool exited(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

WindowManager::WindowManager() {
    outputOf("xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null");
    char name[] = "jwm";
    char option[] = "-f";
    char config[] = JWM_CONFIG;
    char* argv[] = {name, option, config, nullptr};
    if (::posix_spawnp(&pid_, "jwm", nullptr, nullptr, argv, environ) != 0) {
        pid_ = -1;
        ADD_FAILURE() << "jwm could not be started";
        return;
    }
    bool gone = false;
    running_ = waitUntil(
        [&] {
            gone = gone || exited(pid_);
            if (!gone) checkWindow_ = advertisedWindow();
            return !gone && !checkWindow_.empty();
        },
        PATIENCE, std::chrono::milliseconds(20));
    if (gone) {
        pid_ = -1;
        checkWindow_.clear();
    }
}

WindowManager::~WindowManager() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!waitUntil([&] { return exited(pid_); })) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // The server lets go of the windows it managed when it closes the connection, which
    // also destroys the manager's own window; the next test starts after that.
    if (!checkWindow_.empty()) {
        EXPECT_TRUE(waitUntil([&] { return checkWindow("-id " + checkWindow_).empty(); }))
            << "the window manager's window outlived it";
    }
}

}  // namespace orvelt::testing
