#include "testing/window_manager.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "testing/deadline.hpp"

namespace orvelt::testing {
namespace {

// Sets an environment variable, which jwm inherits, for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A manager that cannot open its display ends at once, and the starter says so as soon as
// it has ended rather than at the deadline, with how it ended and what it printed.
TEST(WindowManagerTest, OneThatEndsAtStartFailsAtOnceWithItsStatusAndLastLines) {
    ScopedVariable display("DISPLAY", ":4095");  // no server there
    ScopedVariable untranslated("LC_ALL", "C");
    ::testing::TestPartResultArray failures;
    bool running = true;
    const auto start = std::chrono::steady_clock::now();
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        WindowManager manager;
        running = manager.running();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, PATIENCE / 3);
    EXPECT_FALSE(running);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(std::string(failures.GetTestPartResult(0).message()),
              "Failed\n"
              "jwm ended before it took over the screen: it exited with status 1; its last lines:\n"
              "error: could not open display\n");
}

}  // namespace
}  // namespace orvelt::testing
