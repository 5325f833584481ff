#pragma once
// What happens to an error that nothing catches, on any thread: the report (raise site,
// message, kind) goes to standard error and the whole process ends with status 1.

#include <exception>
#include <string>

namespace orvelt {

// The report's text for one error, two lines:
//   "Unhandled error raised at <file>:<line> in <function>"
//   "<kind>: <message>"
std::string unhandledErrorReport(std::exception_ptr error);

// Prints the report of `error` and ends the process with status 1, without running
// destructors or exit handlers: other threads may still hold the state they use.
[[noreturn]] void dieOfUnhandledError(std::exception_ptr error);

// Makes every uncaught error end the process through the report, prints one line for the
// fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) before re-raising them, and
// ignores SIGPIPE. Idempotent; the program's first step.
void installFailureHandlers();

// Runs `body` and turns any error that escapes it into the report and status 1; the top
// of `main` and of every thread the engine starts.
template <class Body>
void runReportingErrors(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        dieOfUnhandledError(std::current_exception());
    }
}

}  // namespace orvelt
