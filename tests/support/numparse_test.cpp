/*
 * Tests the prefix number parsers. Each returns how many characters it used and writes the value
 * only when that count is nonzero. Underscores within a number are skipped. Integers beyond the
 * int64 range raise ValueError, while floats saturate to infinity or zero instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "orvelt/support/errors.hpp"
#include "orvelt/support/numparse.hpp"
#include "testing/expected_errors.hpp"

using namespace orvelt;
using orvelt::testing::raised;

namespace {

TEST(ParseIntPrefix, ReadsTheLongestNumberAtTheStart) {
    struct Case {
        std::string text;
        size_t used;
        int64_t value;
    };
    // "1__0" uses 2 characters for the value 1: one underscore after a digit is taken, but a
    // second one ends the number. Leading zeros do not count toward the range, so the 43-character
    // case still fits.
    const Case cases[] = {
        {"3", 1, 3},
        {"007x", 3, 7},
        {"12 lives", 2, 12},
        {"-42", 3, -42},
        {"+5", 2, 5},
        {"1_000_000", 9, 1000000},
        {"1__0", 2, 1},
        {"2.9", 1, 2},
        {"9223372036854775807", 19, std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", 20, std::numeric_limits<int64_t>::min()},
        {"-000000000000000000000009223372036854775808", 43, std::numeric_limits<int64_t>::min()},
    };
    for (const Case& c : cases) {
        int64_t value = 0;
        EXPECT_EQ(parseIntPrefix(c.text, value), c.used) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    // A sign with no digit after it, or a leading blank or underscore, uses nothing and leaves
    // value at 99.
    for (std::string text : {"", "abc", "-", "+x", " 5", "_1", "--1"}) {
        int64_t value = 99;
        EXPECT_EQ(parseIntPrefix(text, value), 0u) << text;
        EXPECT_EQ(value, 99) << text;
    }
}

TEST(ParseIntPrefix, BeyondTheRangeIsAValueError) {
    // 99999999999999999999x raises instead of stopping at a prefix that would fit, and so does the
    // underscored form.
    for (std::string text : {"9223372036854775808", "-9223372036854775809", "99999999999999999999x",
                             "10_000_000_000_000_000_000"}) {
        int64_t value;
        EXPECT_EQ(raised([&] { parseIntPrefix(text, value); }), "ValueError: Parsed integer outside of valid range")
            << text;
    }
}

TEST(ParseFloatPrefix, ReadsTheLongestNumberAtTheStart) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string text;
        size_t used;
        double value;
    };
    // 1e and 1e+ use only the 1, because an exponent needs digits. 1. keeps the dot, but .5 is
    // refused because a digit must come first.
    const Case cases[] = {
        {"2.5e1", 5, 25.0},
        {"1e", 1, 1.0},
        {"1e+", 1, 1.0},
        {"1.", 2, 1.0},
        {"1.5E-3x", 6, 0.0015},
        {"-0.1", 4, -0.1},
        {"1_000.2_5e1_0", 13, 1000.25e10},
        {"3 m/s", 1, 3.0},
        {"INF", 3, inf},
        {"-inf", 4, -inf},
        {"+Inf ", 4, inf},
        {"inf.", 3, inf},
        {"1e999", 5, inf},
        {"1e1000", 6, inf},
        {"-1e1000", 7, -inf},
        {"1e99999999999999999999", 22, inf},
        {"1e-1000", 7, 0.0},
        {"0e5000", 6, 0.0},
        {"4.9e-324", 8, std::numeric_limits<double>::denorm_min()},
        {"1.7976931348623158e308", 22, std::numeric_limits<double>::max()},
        {"1.7976931348623159e308", 22, inf},
    };
    for (const Case& c : cases) {
        double value = 0;
        EXPECT_EQ(parseFloatPrefix(c.text, value), c.used) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    // An underflow keeps its sign: -1e-1000 gives -0.0. == 0.0 cannot tell that from +0.0, hence
    // the signbit check.
    double negativeZero = 1;
    parseFloatPrefix("-1e-1000", negativeZero);
    EXPECT_TRUE(negativeZero == 0.0 && std::signbit(negativeZero));

    for (std::string text : {"nan", "NaN", "-nAn"}) {
        double value = 0;
        EXPECT_EQ(parseFloatPrefix(text, value), text.size()) << text;
        EXPECT_TRUE(std::isnan(value)) << text;
    }
    // infinity, inf_ and nan1 are refused outright rather than read as inf or nan prefixes, while
    // "inf." uses 3 characters.
    for (std::string text : {"", "abc", "-", ".5", "infinity", "inf_", "nan1", "e5", " 1", "_1"}) {
        double value = 99;
        EXPECT_EQ(parseFloatPrefix(text, value), 0u) << text;
        EXPECT_EQ(value, 99) << text;
    }
}

}  // namespace
