#pragma once
// The settings files: every ".ini" file below the configuration root, read once at
// start-up and kept for the whole run. A value is addressed by a dotted identifier:
//   "settings.player.life"      file settings.ini, section [player], key life
//   "settings.fps"              file settings.ini, key fps before any section header
//   "levels.first.enemy.speed"  file levels/first.ini, section [enemy], key speed
// and converted to a number afresh at every lookup. Only the main thread reads them.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "orvelt/support/ini.hpp"
#include "orvelt/support/tables.hpp"

namespace orvelt {

// Namespace (the file's path below the root without ".ini") → parsed file.
using SettingsTable = HashTable<std::string, IniFile>;

// The executable's directory, made absolute, joined with CONFIGROOT; computed afresh at
// every call.
std::string configRoot();

// The full path of the settings file of a namespace.
std::string getFile(std::string_view nameSpace);

// Walks the configuration root depth-first and parses every settings file found. Links
// are not followed. Raises OSError when the root cannot be opened (subdirectories that
// cannot be opened are skipped) and IOError when a settings file cannot be read.
SettingsTable loadAllConfig();

// Reads and parses one settings file: IOError "cannot open: <path>" when it cannot be
// opened, "cannot read: <path>: not a regular file" when what opened is a FIFO, a device
// or a directory, and "cannot read: <path>" when reading fails.
IniFile readConfigFile(const std::string& path);

// Start-up step: reads every settings file, then sets the log filter to the engine's
// level. An error leaves the settings empty and the filter unchanged.
void loadSettings();

// Shutdown: releases the settings read by loadSettings.
void releaseSettings();

// The value as stored, or "" when the section or the key is absent. Raises
// "Settings <namespace>.<section>.<key> was not found" when no file has the namespace.
std::string configStr(std::string_view key, std::string_view section, std::string_view nameSpace);

template <class T>
concept SettingNumber = std::same_as<T, int64_t> || std::same_as<T, double>;

// setting<int64_t>("settings.player.life"), setting<double>("settings.player.maxspeed").
// The number is read from the start of the value, the rest ignored. Raises
// "Unable to parse int from settings …" ("… float …") when the value does not start with
// a number, and ValueError when an integer is beyond the 64-bit range.
template <SettingNumber T>
T setting(std::string_view identifier);

template <SettingNumber T>
T setting(std::string_view key, std::string_view section, std::string_view nameSpace);

template <>
int64_t setting<int64_t>(std::string_view identifier);
template <>
double setting<double>(std::string_view identifier);
template <>
int64_t setting<int64_t>(std::string_view key, std::string_view section, std::string_view nameSpace);
template <>
double setting<double>(std::string_view key, std::string_view section, std::string_view nameSpace);

// Whether the settings changed since the last frame: never, since they are read once.
bool hadConfigUpdate();

// The executable's path taken from the name it was started by, when the system cannot
// tell it: a name without '/' is looked for in the directories of `searchPath`
// (':'-separated, as PATH); otherwise, or when no directory holds such a regular file,
// the name itself.
std::string executableFromName(std::string_view name, std::string_view searchPath);

}  // namespace orvelt
