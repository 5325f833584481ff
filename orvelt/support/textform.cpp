/*
 * Turns floats, matrix elements, strings and single characters into the text forms of the
 * diagnostics header. Non-finite values become fixed words before any formatting is done. quoted
 * and charLiteral share one escaper, which differs between them only in the quote character it
 * backslashes.
 */
#include "orvelt/support/textform.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace orvelt {

// Uses the general form with 16 significant digits. For example, 1.0 formats as "1" and then gets
// ".0" appended. 1e20 formats as "1e+20", and because that holds the letter e it stays as it is.
std::string floatToString(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                   std::chars_format::general, 16);
    std::string text(buffer, end);
    bool hasPointOrLetter = false;
    for (char c : text) {
        if (c == '.' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) hasPointOrLetter = true;
    }
    if (!hasPointOrLetter) text += ".0";
    return text;
}

std::string matrixElementToString(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    // The # flag keeps the point and the trailing zeros that plain %g would drop.
    int n = std::snprintf(buffer, sizeof buffer, "%#.2g", value);
    std::string text(buffer, static_cast<size_t>(n));
    // snprintf follows the locale's decimal separator; the text form never does.
    for (char& c : text) {
        if (c == ',') c = '.';
    }
    return text;
}

namespace {

// Checks run in a fixed order: named escapes first, then the quote character, then any byte
// outside 32..126 as two uppercase hex digits. For example, byte 200 picks hex[12] and hex[8],
// giving \xC8.
void appendEscaped(std::string& out, char c, char quote) {
    static const char* hex = "0123456789ABCDEF";
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
        case '\t': out += "\\t"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\\': out += "\\\\"; return;
        default: break;
    }
    if (c == quote) {
        out += '\\';
        out += c;
    } else if (byte < 32 || byte > 126) {
        out += "\\x";
        out += hex[byte >> 4];
        out += hex[byte & 15];
    } else {
        out += c;
    }
}

}  // namespace

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) appendEscaped(out, c, '"');
    return out + "\"";
}

// Control characters that have C names get those names here, and a double quote is backslashed
// too. Everything else, including '\0' as \x00, goes through appendEscaped with ' as the quote.
std::string charLiteral(char c) {
    std::string out = "'";
    switch (c) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\v': out += "\\v"; break;
        case '\f': out += "\\f"; break;
        case '\x1b': out += "\\e"; break;
        case '"': out += "\\\""; break;
        default: appendEscaped(out, c, '\''); break;
    }
    return out + "'";
}

}  // namespace orvelt
