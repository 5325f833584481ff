#pragma once
// The engine's INI dialect. A parsed file maps section names to tables of keys and their
// values as written; keys before the first section header belong to the section "".

#include <string>
#include <string_view>

#include "orvelt/support/tables.hpp"

namespace orvelt {

using IniSection = OrderedTable<std::string, std::string>;
using IniFile = OrderedTable<std::string, IniSection>;

// Parses a whole file. A syntax error ends the parse without a message: what was read
// before it is kept and the rest of the text is ignored, so every input gives a result.
IniFile parseIni(std::string_view text);

}  // namespace orvelt
