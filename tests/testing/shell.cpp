/*
 * Runs shell commands through popen, collecting all their standard output. run fails the test on a
 * nonzero status, while outputOf ignores the status.
 */
#include "testing/shell.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

namespace orvelt::testing {
namespace {

std::pair<int, std::string> execute(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    // When popen fails the status is -1, so run fails the test with empty output.
    if (!pipe) return {-1, output};
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    // The whole output is read before pclose, whose status is 0 only when the command exited with
    // 0.
    return {::pclose(pipe), output};
}

}  // namespace

std::string run(const std::string& command) {
    auto [status, output] = execute(command);
    EXPECT_EQ(status, 0) << command;
    return output;
}

std::string outputOf(const std::string& command) { return execute(command).second; }

}  // namespace orvelt::testing
