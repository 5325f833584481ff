#pragma once
// Numbers read from the start of a text, as settings values are read: what follows the
// longest prefix that forms a number is ignored ("12 lives" is 12), and an '_' directly
// after a digit is skipped ("1_000" is 1000).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvelt {

// An optional sign and decimal digits. Returns how many characters form the number, 0
// when the text does not start with one. A number beyond the 64-bit range raises
// ValueError "Parsed integer outside of valid range".
size_t parseIntPrefix(std::string_view text, int64_t& value);

// An optional sign, then "nan" or "inf" in any letter case (not followed by a letter, a
// digit or '_'), or digits with an optional fraction and an optional exponent. The value
// is the nearest double; a magnitude beyond the double range gives zero or infinity.
size_t parseFloatPrefix(std::string_view text, double& value);

}  // namespace orvelt
