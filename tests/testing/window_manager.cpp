#include "testing/window_manager.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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

// Reaps the process if it has ended; `status`, when given, then says how.
bool exited(pid_t pid, int* status = nullptr) { return ::waitpid(pid, status, WNOHANG) == pid; }

// A file rather than a pipe: nobody reads jwm's output while it runs, and a full pipe
// would stop it. Unlinked at once, so that it goes with its last descriptor.
int unlinkedFile() {
    std::string path = (std::filesystem::temp_directory_path() / "orvelt-jwm-XXXXXX").string();
    int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(path.c_str());
    return fd;
}

std::string howItEnded(int status) {
    if (WIFEXITED(status)) return "it exited with status " + std::to_string(WEXITSTATUS(status));
    int signal = WTERMSIG(status);
    return "it was ended by signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
}

// The last lines jwm wrote to `output`.
std::string printed(int output) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    for (off_t at = 0; (n = ::pread(output, buffer, sizeof buffer, at)) > 0; at += n)
        text.append(buffer, n);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.empty()) return "it printed nothing";
    const size_t kept = 10;
    std::string last = "its last lines:\n";
    for (size_t i = lines.size() > kept ? lines.size() - kept : 0; i < lines.size(); ++i)
        last += lines[i] + '\n';
    return last;
}

}  // namespace

WindowManager::WindowManager() {
    outputOf("xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null");
    output_ = unlinkedFile();
    if (output_ < 0) {
        ADD_FAILURE() << "no file for jwm's output: " << std::strerror(errno);
        return;
    }
    char name[] = "jwm";
    char option[] = "-f";
    char config[] = JWM_CONFIG;
    char* argv[] = {name, option, config, nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, output_, STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, output_, STDERR_FILENO);
    int failed = ::posix_spawnp(&pid_, "jwm", &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        pid_ = -1;
        ADD_FAILURE() << "jwm could not be started: " << std::strerror(failed);
        return;
    }
    int status = 0;
    bool gone = false;
    bool settled = waitUntil(
        [&] {
            if (exited(pid_, &status)) return gone = true;
            checkWindow_ = advertisedWindow();
            return !checkWindow_.empty();
        },
        PATIENCE, std::chrono::milliseconds(20));
    if (gone) {
        pid_ = -1;
        checkWindow_.clear();
        ADD_FAILURE() << "jwm ended before it took over the screen: " << howItEnded(status) << "; "
                      << printed(output_);
    } else if (!settled) {
        ADD_FAILURE() << "jwm did not take over the screen in time; " << printed(output_);
    } else {
        running_ = true;
    }
}

WindowManager::~WindowManager() {
    if (output_ >= 0) ::close(output_);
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
