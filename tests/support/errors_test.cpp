/*
 * Tests the error types and how they are reported. This covers the message form of ORVELT_ASSERT,
 * the kind names, the source site each raise records, and the report for an unhandled error. gtest
 * death tests check, in child processes, what installFailureHandlers does with uncaught exceptions
 * on any thread and with signals. raised() turns a thrown error into "Kind: message" text, as the
 * expected strings show.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "orvelt/core/buildconfig.hpp"
#include "orvelt/support/errors.hpp"
#include "orvelt/support/report.hpp"
#include "testing/expected_errors.hpp"

using namespace orvelt;
using orvelt::testing::raised;

TEST(Assertion, MessageFormWithAndWithoutDetail) {
    std::string value;
    // Without detail the message still ends with a blank after the backticked condition. The
    // location and condition texts are printed as given, a leading newline included.
    EXPECT_EQ(raised([&] { ORVELT_ASSERT(value != "", "color(33, 10)", "value != \"\""); }),
              "AssertionDefect: color(33, 10) `value != \"\"` ");
    EXPECT_EQ(raised([&] {
                  ORVELT_ASSERT(value.size() == 3, "mesh(7, 3)", "\nvalue.len == 3",
                                "got " + std::to_string(value.size()));
              }),
              "AssertionDefect: mesh(7, 3) `\nvalue.len == 3` got 0");
}

// The detail argument is not evaluated while the condition holds, so building it costs nothing on
// success.
TEST(Assertion, DetailIsOnlyBuiltOnFailure) {
    int built = 0;
    auto detail = [&] {
        ++built;
        return std::string("x");
    };
    ORVELT_ASSERT(true, "a(1, 1)", "true", detail());
    EXPECT_EQ(built, 0);
}

// With no argument the built-in root must pass. An absolute path fails with a fixed location text
// in the message.
TEST(Assertion, ConfigRootMustBeRelative) {
    EXPECT_NO_THROW(checkConfigRoot());
    EXPECT_EQ(raised([] { checkConfigRoot("/etc"); }),
              "AssertionDefect: buildconfig(42, 1) `not isAbsolute(CONFIGROOT)` ");
}

TEST(Errors, KindMessageAndIndexForm) {
    // An index error reads as "index N not in low .. high", with both bounds inclusive.
    EXPECT_EQ(raised([] { raiseIndexError(16, 0, 15); }), "IndexDefect: index 16 not in 0 .. 15");
    KeyError error("key not found: x");
    EXPECT_STREQ(error.kind(), "KeyError");
    EXPECT_STREQ(error.what(), "key not found: x");
}

TEST(UnhandledReport, NamesRaiseSiteMessageAndKind) {
    std::exception_ptr error;
    try {
        throw ValueError("bad value");
    } catch (...) {
        error = std::current_exception();
    }
    // The report names the file and line of the throw, then puts the kind and message on a line of
    // their own.
    std::string report = unhandledErrorReport(error);
    EXPECT_NE(report.find("Unhandled error raised at errors_test.cpp:"), std::string::npos) << report;
    EXPECT_NE(report.find("\nValueError: bad value\n"), std::string::npos) << report;
}

// Every way of raising records the line of the code that raised, not a line inside the
// error module: the unhandled-error report names that place.
TEST(RaiseSite, IsTheCallersLine) {
    struct Case {
        const char* name;
        unsigned line;
        SourceSite where;
    };
    // Returns a default SourceSite when nothing derived from Exception is thrown, so a raise that
    // does not throw fails the line check below.
    auto siteOf = [](auto raise) {
        try {
            raise();
        } catch (const Exception& e) {
            return e.where();
        }
        return SourceSite();
    };
    // Each __LINE__ is on the same line as its raise, so the recorded line must equal it exactly.
    const Case cases[] = {
        {"Exception", __LINE__, siteOf([] { throw Exception("x"); })},
        {"ValueError", __LINE__, siteOf([] { throw ValueError("x"); })},
        {"raiseIndexError", __LINE__, siteOf([] { raiseIndexError(1, 0, 0); })},
        {"ORVELT_ASSERT", __LINE__, siteOf([] { ORVELT_ASSERT(false, "a(1, 1)", "false"); })},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.where.line(), c.line) << c.name;
        EXPECT_TRUE(std::string_view(c.where.file_name()).ends_with("errors_test.cpp")) << c.name;
        EXPECT_NE(std::string_view(c.where.function_name()), "") << c.name;
    }
}

TEST(RaiseSite, ColumnTellsApartTwoPlacesOnOneLine) {
    // Both sites are on one line, so only the column tells them apart, and the second one lies
    // further right.
    SourceSite first = ORVELT_HERE, second = ORVELT_HERE;
    EXPECT_EQ(first.line(), second.line());
    EXPECT_LT(first.column(), second.column());
}

using UnhandledDeathTest = ::testing::Test;

TEST_F(UnhandledDeathTest, OnTheMainThreadEndsWithStatus1) {
    // EXPECT_EXIT runs the block in a child process and matches the regex against its standard
    // error.
    EXPECT_EXIT(
        {
            installFailureHandlers();
            runReportingErrors([] { throw IOError("cannot open: x"); });
        },
        ::testing::ExitedWithCode(1), "raised at errors_test.cpp:[0-9]+ in .*\nIOError: cannot open: x\n");
}

TEST_F(UnhandledDeathTest, OnAnotherThreadEndsTheWholeProcessWithStatus1) {
    // The exception escapes the worker thread, and the handlers end the whole process with status
    // 1 before the std::exit(0) after join can run.
    EXPECT_EXIT(
        {
            installFailureHandlers();
            std::thread worker([] { throw OSError("from the worker"); });
            worker.join();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "OSError: from the worker\n");
}

TEST_F(UnhandledDeathTest, FatalSignalPrintsOneLineAndReRaises) {
    // The ^ and $ anchors demand exactly one line. The child must then die by the same signal, so
    // the handler raises it again.
    EXPECT_EXIT(
        {
            installFailureHandlers();
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "^Fatal signal SIGSEGV: segmentation fault\n$");
    EXPECT_EXIT(
        {
            installFailureHandlers();
            std::raise(SIGFPE);
        },
        ::testing::KilledBySignal(SIGFPE), "Fatal signal SIGFPE");
}

TEST_F(UnhandledDeathTest, BrokenPipeIsIgnored) {
    // Exit code 3 proves that execution went on past the raised SIGPIPE.
    EXPECT_EXIT(
        {
            installFailureHandlers();
            std::raise(SIGPIPE);
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}
