#include "orvelt/support/numparse.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <locale.h>

#include "orvelt/support/errors.hpp"

namespace orvelt {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isWordChar(char c) {
    return isDigit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

size_t readSign(std::string_view text, bool& negative) {
    negative = !text.empty() && text[0] == '-';
    return !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
}

// Appends the run of digits at `i` to `out`, skipping an '_' that directly follows a
// digit; returns the position after the run.
size_t readDigits(std::string_view text, size_t i, std::string& out) {
    while (i < text.size() && isDigit(text[i])) {
        out += text[i++];
        if (i < text.size() && text[i] == '_') ++i;
    }
    return i;
}

bool matchesWord(std::string_view text, size_t i, std::string_view word) {
    if (text.size() - i < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (lower(text[i + k]) != word[k]) return false;
    size_t end = i + word.size();
    return end == text.size() || !isWordChar(text[end]);
}

}  // namespace

size_t parseIntPrefix(std::string_view text, int64_t& value) {
    bool negative;
    size_t i = readSign(text, negative);
    if (i >= text.size() || !isDigit(text[i])) return 0;
    // Accumulated as a negative number: the negative range is one larger.
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    int64_t acc = 0;
    while (i < text.size() && isDigit(text[i])) {
        int digit = text[i++] - '0';
        if (acc < (lowest + digit) / 10) throw ValueError("Parsed integer outside of valid range");
        acc = acc * 10 - digit;
        if (i < text.size() && text[i] == '_') ++i;
    }
    if (!negative) {
        if (acc == lowest) throw ValueError("Parsed integer outside of valid range");
        acc = -acc;
    }
    value = acc;
    return i;
}

size_t parseFloatPrefix(std::string_view text, double& value) {
    bool negative;
    size_t i = readSign(text, negative);
    double sign = negative ? -1.0 : 1.0;
    if (matchesWord(text, i, "nan")) {
        value = std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
        return i + 3;
    }
    if (matchesWord(text, i, "inf")) {
        value = sign * std::numeric_limits<double>::infinity();
        return i + 3;
    }
    if (i >= text.size() || !isDigit(text[i])) return 0;

    // The number without its '_', for a standard conversion.
    std::string number = negative ? "-" : "";
    i = readDigits(text, i, number);
    if (i < text.size() && text[i] == '.') {
        number += '.';
        i = readDigits(text, i + 1, number);
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && isDigit(text[j])) {
            number += 'e';
            number.append(text.substr(i + 1, j - i - 1));
            i = readDigits(text, j, number);
        }
    }
    // Both conversions round to nearest and ignore the process's locale; only the C
    // library's saturates to zero or infinity outside the double range.
    const char* first = number.data();
    const char* last = first + number.size();
    if (std::from_chars(first, last, value).ec == std::errc::result_out_of_range) {
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        value = strtod_l(number.c_str(), nullptr, cLocale);
    }
    return i;
}

}  // namespace orvelt
