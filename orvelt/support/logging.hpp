#pragma once
// Levelled logging. The filter and the handlers belong to the calling thread: a line
// logged on a thread without handlers goes nowhere.

#include <cstdint>
#include <functional>
#include <string_view>

namespace orvelt {

enum class Level : uint8_t { All, Debug, Info, Notice, Warn, Error, Fatal, None };

// "lvlWarn" and so on: how the engine names a level when it reports the filter.
std::string_view levelName(Level level);
// "WARN" and so on: the name at the start of a console line.
std::string_view levelLabel(Level level);

using LogHandler = std::function<void(Level, std::string_view)>;

void setLogFilter(Level level);
Level logFilter();

// Whether a line at `level` passes the calling thread's filter; test it before building
// a message's text, as ORVELT_LOG does.
inline bool logPasses(Level level);

void addLogHandler(LogHandler handler);
// Writes "<LABEL> <message>" and a line break to standard output.
void addConsoleLogHandler();
void clearLogHandlers();

// Hands the line to every handler of the calling thread, when it passes the filter.
void logMessage(Level level, std::string_view message);

namespace detail {
extern thread_local Level currentLogFilter;
}

inline bool logPasses(Level level) {
    return level >= detail::currentLogFilter && level != Level::None;
}

}  // namespace orvelt

// ORVELT_LOG(level, text): `text` is only built when the line passes the filter.
#define ORVELT_LOG(level, ...)                                                     \
    do {                                                                           \
        if (::orvelt::logPasses(level)) ::orvelt::logMessage(level, (__VA_ARGS__)); \
    } while (0)
