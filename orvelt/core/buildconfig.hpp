#pragma once
// Values fixed when the executable is built.

#include <string_view>

#include "orvelt/support/logging.hpp"

namespace orvelt {

// Root of the settings files, relative to the directory of the running executable.
inline constexpr std::string_view CONFIGROOT = ".";
// A file belongs to the settings only when its name ends in this.
inline constexpr std::string_view CONFIGEXTENSION = ".ini";
// Resource packages are compiled into the executable; this one is selected at start-up.
inline constexpr std::string_view DEFAULT_PACKAGE = "default";
// Lines below this level are dropped once the settings are read.
inline constexpr Level ENGINE_LOGLEVEL = Level::Warn;
// Settings are read once; nothing watches the files afterwards.
inline constexpr bool CONFIGHOTRELOAD = false;
// The debug flag the game starts the engine with.
inline constexpr bool ENGINE_DEBUG = false;

inline bool isAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// Start-up step: the configuration root must be relative.
void checkConfigRoot(std::string_view root = CONFIGROOT);

}  // namespace orvelt
