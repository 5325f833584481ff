/*
 * Builds the report for an uncaught error and routes failures to it. installFailureHandlers points
 * std::terminate at onTerminate, which hands the current exception to dieOfUnhandledError, and
 * runReportingErrors does the same for errors escaping a body. dieOfUnhandledError holds a mutex,
 * flushes stdout, writes the report to standard error and calls _exit(1). A fatal signal prints
 * one fixed line, restores the default action and raises the signal again.
 */
#include "orvelt/support/report.hpp"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>

#include "orvelt/support/errors.hpp"

namespace orvelt {
namespace {

// "src/audio/mix.cpp" gives "mix.cpp"; a path without '/' is returned whole.
std::string baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Repeats partial writes and stops at the first error or zero-byte write.
void writeAll(int fd, const char* text, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, text, size);
        if (n <= 0) return;
        text += n;
        size -= static_cast<size_t>(n);
    }
}

[[noreturn]] void onTerminate() {
    dieOfUnhandledError(std::current_exception());
}

// Constant lines, so the signal handler builds no text.
const char* signalLine(int sig) {
    switch (sig) {
        case SIGSEGV: return "Fatal signal SIGSEGV: segmentation fault\n";
        case SIGBUS: return "Fatal signal SIGBUS: bus error\n";
        case SIGFPE: return "Fatal signal SIGFPE: floating-point exception\n";
        case SIGILL: return "Fatal signal SIGILL: illegal instruction\n";
        case SIGABRT: return "Fatal signal SIGABRT: aborted\n";
        default: return "Fatal signal\n";
    }
}

void onFatalSignal(int sig) {
    const char* line = signalLine(sig);
    writeAll(STDERR_FILENO, line, std::strlen(line));
    // With the default action restored, the re-raised signal ends the process as it would without
    // the handler.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

std::string unhandledErrorReport(std::exception_ptr error) {
    // A null pointer comes from a terminate call with no active exception.
    if (!error) return "Unhandled error: terminated without an error\n";
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return "Unhandled error raised at " + baseName(e.where().file_name()) + ":" +
               std::to_string(e.where().line()) + " in " + e.where().function_name() + "\n" +
               e.kind() + ": " + e.message() + "\n";
    } catch (const std::bad_alloc&) {
        return std::string("Unhandled error\nOutOfMemDefect: out of memory\n");
    } catch (const std::exception& e) {
        return std::string("Unhandled error\nException: ") + e.what() + "\n";
    } catch (...) {
        return "Unhandled error\nException: unknown error\n";
    }
}

void dieOfUnhandledError(std::exception_ptr error) {
    // Two threads failing at once must not interleave their reports.
    static std::mutex reporting;
    // Never unlocked: the process ends while holding it, so a second failing thread waits here
    // until _exit.
    reporting.lock();
    // Flushing first puts buffered output ahead of the report.
    std::fflush(stdout);
    std::string report = unhandledErrorReport(error);
    writeAll(STDERR_FILENO, report.data(), report.size());
    ::_exit(1);
}

void installFailureHandlers() {
    std::set_terminate(onTerminate);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(sig, onFatalSignal);
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace orvelt
