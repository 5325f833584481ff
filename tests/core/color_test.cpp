/*
 * Tests hexToColorAlpha, which turns texts of 3, 4, 6 or 8 hex digits, with an optional '#', into
 * RGBA colours. Each channel is divided by 255, short forms double every digit, and a missing
 * alpha reads as 1. It also checks which texts fail the length and emptiness assertions.
 */
#include <gtest/gtest.h>

#include <string>

#include "orvelt/core/color.hpp"
#include "orvelt/support/errors.hpp"
#include "testing/expected_errors.hpp"
#include "testing/printers.hpp"

using namespace orvelt;
using orvelt::testing::raised;

TEST(Color, HexTexts) {
    const Vec4f white{1, 1, 1, 1};
    struct Case {
        const char* text;
        Vec4f color;
    } cases[] = {
        {"FFFFFFFF", white},
        {"#FFFFFFFF", white},
        {"FFF", white},
        {"#fff", white},
        {"FFFF", white},
        {"FFFFFF", white},
        {"FF0000FF", {1, 0, 0, 1}},
        {"00FF0088", {0, 1, 0, 136 / 255.0f}},
        {"abc", {0xaa / 255.0f, 0xbb / 255.0f, 0xcc / 255.0f, 1}},
        {"abc8", {0xaa / 255.0f, 0xbb / 255.0f, 0xcc / 255.0f, 0x88 / 255.0f}},
        {"#123456", {0x12 / 255.0f, 0x34 / 255.0f, 0x56 / 255.0f, 1}},
        {"FfaA0000", {1, 0xaa / 255.0f, 0, 0}},
        // Pairs are read leniently: no digit reads 0, reading stops at another
        // character, '_' is skipped and "0x" or "#" is a prefix.
        {"GG0000FF", {0, 0, 0, 1}},
        {"1G_F0x#A", {1 / 255.0f, 15 / 255.0f, 0, 10 / 255.0f}},
        {"##ff", {0, 1, 1, 1}},
    };
    // For example, "abc8" reads as aa, bb, cc, 88, each divided by 255.
    for (const auto& c : cases) EXPECT_EQ(hexToColorAlpha(c.text), c.color) << c.text;
}

TEST(Color, LengthAssertions) {
    const std::string lengths = "color(38, 10) `hex.len == 3 or hex.len == 6 or hex.len == 4 or "
                                "hex.len == 8` ";
    struct Case {
        const char* text;
        std::string message;
    } cases[] = {
        {"", "color(33, 10) `value != \"\"` "},
        {"#", lengths},
        {"FFFFF", lengths},
        {"#FF", lengths},
        {"FFFFFFFFF", lengths},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(raised([&] { hexToColorAlpha(c.text); }), "AssertionDefect: " + c.message)
            << '"' << c.text << '"';
    }
}
