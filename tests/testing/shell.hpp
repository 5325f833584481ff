#pragma once
// The X tools (xdotool, xprop, import) run through the shell.

#include <string>

namespace orvelt::testing {

// Runs `command` and returns its standard output; an exit status other than 0 fails the
// test.
std::string run(const std::string& command);

// The same for probes that may fail while a test polls them; the exit status is ignored.
std::string outputOf(const std::string& command);

}  // namespace orvelt::testing
