#pragma once
// Runs a piece of a test in a child process of its own: the mixer thread, once started,
// runs until its process ends, and an error on it ends the whole process.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "orvelt/support/report.hpp"
#include "testing/temporary_folder.hpp"

namespace orvelt::testing {

struct ChildResult {
    int exitStatus = -1;  // -1 when it did not exit by itself
    std::string standardError;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline size_t fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
}

// Forks; the child installs the failure handlers, runs `body` with its standard error
// going to a file, and exits with status 0 when `body` returns.
inline ChildResult runInChild(const std::function<void()>& body,
                              std::chrono::seconds timeout = std::chrono::seconds(60)) {
    TemporaryFolder folder("child-stderr");
    std::string errPath = (folder / "stderr").string();
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
        installFailureHandlers();
        runReportingErrors(body);
        std::fflush(nullptr);
        ::_exit(0);
    }
    ChildResult result;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the child process did not end in time";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    result.standardError = readFile(errPath);
    return result;
}

}  // namespace orvelt::testing
