/*
 * Tests the text forms: floats, matrix elements, sequences, records and character literals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orvelt/support/textform.hpp"

using namespace orvelt;

// Whole numbers keep ".0", large and small magnitudes switch to an exponent, NaN prints "nan"
// whatever its sign, and negative zero keeps its sign.
TEST(TextForm, Floats) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {double(0.1f), "0.1000000014901161"},
        {-0.0, "-0.0"},
        {2.0, "2.0"},
        {1e20, "1e+20"},
        {0.5, "0.5"},
        {-3.25, "-3.25"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "nan"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
        {1e-5, "1e-05"},
        {123456789012345678.0, "1.234567890123457e+17"},
    };
    // Streaming the expected text names the failing case.
    for (const auto& c : cases) EXPECT_EQ(floatToString(c.value), c.text) << c.text;
    // A float prints as the double it widens to.
    EXPECT_EQ(toString(0.1f), "0.1000000014901161");
}

TEST(TextForm, MatrixElements) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{12.7, "13."}, {0.001, "0.0010"}, {1.0, "1.0"}, {0.0, "0.0"}, {-0.5, "-0.50"},
                 {1234.0, "1.2e+03"}};
    // Each element keeps two significant digits, for example 12.7 as "13." and 1234 as "1.2e+03".
    for (const auto& c : cases) EXPECT_EQ(matrixElementToString(c.value), c.text) << c.text;
}

TEST(TextForm, SequencesStringsRecordsAndCharacters) {
    EXPECT_EQ(toString(std::vector<int>{1, 2}), "@[1, 2]");
    EXPECT_EQ(toString(std::vector<int>{}), "@[]");
    // Strings inside a sequence are quoted, and an inner quote is escaped.
    EXPECT_EQ(toString(std::vector<std::string>{"a", "b\"c"}), "@[\"a\", \"b\\\"c\"]");
    EXPECT_EQ(toString(std::vector<float>{1.0f}), "@[1.0]");
    // Fields come out in the order they were added, each as name: value; with no fields the text
    // is "()".
    EXPECT_EQ(RecordText().field("name", std::string("x")).field("count", 3).field("on", true).str(),
              "(name: \"x\", count: 3, on: true)");
    EXPECT_EQ(RecordText().str(), "()");
    EXPECT_EQ(charLiteral('\t'), "'\\t'");
    EXPECT_EQ(charLiteral('7'), "'7'");
    EXPECT_EQ(charLiteral('\0'), "'\\x00'");
    EXPECT_EQ(charLiteral('\''), "'\\''");
    // Characters without a named escape, such as 0xAB, NUL and 0x7F, print as \x with two
    // uppercase hex digits.
    EXPECT_EQ(charLiteral(char(0xAB)), "'\\xAB'");
    EXPECT_EQ(charLiteral('\a'), "'\\a'");
    EXPECT_EQ(charLiteral('\b'), "'\\b'");
    EXPECT_EQ(charLiteral('\v'), "'\\v'");
    EXPECT_EQ(charLiteral('\f'), "'\\f'");
    // Escape (0x1b) prints as \e.
    EXPECT_EQ(charLiteral('\x1b'), "'\\e'");
    EXPECT_EQ(charLiteral('"'), "'\\\"'");
    EXPECT_EQ(charLiteral('\\'), "'\\\\'");
    EXPECT_EQ(charLiteral(char(0x7F)), "'\\x7F'");
}
