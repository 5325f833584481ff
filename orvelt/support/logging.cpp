/*
 * Keeps a log filter and a list of handlers for each thread. logMessage checks the level against
 * that filter, then calls the thread's handlers in the order they were added.
 */
#include "orvelt/support/logging.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace orvelt {

namespace detail {
// Each thread starts at All, so every level except None passes until the thread sets a filter.
thread_local Level currentLogFilter = Level::All;
}

namespace {
// Handlers added on one thread are never called for lines logged on another.
thread_local std::vector<LogHandler> handlers;
}

std::string_view levelName(Level level) {
    switch (level) {
        case Level::All: return "lvlAll";
        case Level::Debug: return "lvlDebug";
        case Level::Info: return "lvlInfo";
        case Level::Notice: return "lvlNotice";
        case Level::Warn: return "lvlWarn";
        case Level::Error: return "lvlError";
        case Level::Fatal: return "lvlFatal";
        case Level::None: return "lvlNone";
    }
    // Reached only for a value outside the enumerators.
    return "lvlNone";
}

std::string_view levelLabel(Level level) {
    switch (level) {
        case Level::All: return "ALL";
        case Level::Debug: return "DEBUG";
        case Level::Info: return "INFO";
        case Level::Notice: return "NOTICE";
        case Level::Warn: return "WARN";
        case Level::Error: return "ERROR";
        case Level::Fatal: return "FATAL";
        case Level::None: return "NONE";
    }
    return "NONE";
}

void setLogFilter(Level level) { detail::currentLogFilter = level; }
Level logFilter() { return detail::currentLogFilter; }

void addLogHandler(LogHandler handler) { handlers.push_back(std::move(handler)); }

void addConsoleLogHandler() {
    addLogHandler([](Level level, std::string_view message) {
        std::string line;
        // The extra 8 bytes cover the longest label, "NOTICE" (6), plus the space and the line
        // break.
        line.reserve(message.size() + 8);
        line.append(levelLabel(level)).append(" ").append(message).append("\n");
        // Flushed after each line so that it appears at once, even when a crash follows.
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    });
}

void clearLogHandlers() { handlers.clear(); }

void logMessage(Level level, std::string_view message) {
    if (!logPasses(level)) return;
    for (auto& handler : handlers) handler(level, message);
}

}  // namespace orvelt
