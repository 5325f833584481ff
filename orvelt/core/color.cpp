/*
 * Turns hexadecimal colour text into a Vec4f. hexToColorAlpha widens the text to eight digits, and
 * parseHexByte reads each two-digit pair as one channel, which is then divided by 255.
 */
#include "orvelt/core/color.hpp"

#include <cstdint>
#include <string>

#include "orvelt/support/errors.hpp"

namespace orvelt {

namespace {

// Reads a byte the lenient way: '_' is skipped, a leading "0x", "0X" or "#" is a prefix,
// reading stops at the first other character, and no digit at all reads as 0.
uint8_t parseHexByte(std::string_view digits) {
    size_t i = 0;
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        i = 2;
    } else if (!digits.empty() && digits[0] == '#') {
        i = 1;
    }
    unsigned value = 0;
    for (; i < digits.size(); ++i) {
        char c = digits[i];
        if (c == '_') continue;
        unsigned digit;
        if (c >= '0' && c <= '9') digit = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
        else break;
        // With at most two digits the value stays below 256, so the cast loses nothing. A non-hex
        // character stops reading, so "g1" reads as 0.
        value = (value << 4) | digit;
    }
    return static_cast<uint8_t>(value);
}

}  // namespace

Vec4f hexToColorAlpha(std::string_view value) {
    ORVELT_ASSERT(value != "", "color(33, 10)", "value != \"\"");
    std::string hex(value.front() == '#' ? value.substr(1) : value);
    ORVELT_ASSERT(hex.size() == 3 || hex.size() == 6 || hex.size() == 4 || hex.size() == 8,
                  "color(38, 10)", "hex.len == 3 or hex.len == 6 or hex.len == 4 or hex.len == 8");
    // Three digits gain an opaque alpha digit and then take the four-digit expansion, so "f80"
    // becomes "f80f" and then "ff8800ff".
    if (hex.size() == 3) hex += 'f';
    if (hex.size() == 4) {
        hex = std::string{hex[0], hex[0], hex[1], hex[1], hex[2], hex[2], hex[3], hex[3]};
    }
    // Six digits gain a fully opaque alpha.
    if (hex.size() == 6) hex += "ff";
    ORVELT_ASSERT(hex.size() == 8, "color(45, 10)", "hex.len == 8");

    Vec4f color{};
    for (size_t i = 0; i < 4; ++i) {
        // Channel i is read from digits 2i and 2i+1. For "ff8800ff", green is "88", which is 136,
        // and 136/255 ≈ 0.53.
        color[i] = static_cast<float>(parseHexByte(std::string_view(hex).substr(2 * i, 2))) / 255.0f;
    }
    return color;
}

}  // namespace orvelt
