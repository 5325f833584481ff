/*
 * Tests parseIni through dump, which renders an IniFile as one string so that each case is a
 * single comparison. The parameterized cases cover the syntax: keys before any header, bare words,
 * comments, separators, option lines, strings, a byte order mark, line endings and NUL. A second
 * set checks that a syntax error ends the parse and keeps what came before it. The remaining tests
 * read values back with file[section][key] to check escapes, raw strings and long strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "orvelt/support/ini.hpp"
#include "orvelt/support/textform.hpp"

using namespace orvelt;

namespace {

// "[section]" and its entries as "key"="value", sections separated by " | ".
std::string dump(const IniFile& file) {
    std::string out;
    for (const auto& section : file) {
        // The separator goes before every section but the first, for example "[] ... | [player]
        // ...".
        if (!out.empty()) out += " | ";
        out += "[" + section.key + "]";
        // Appended piece by piece: in " " + std::string&& GCC 12 sees a false overlapping copy.
        for (const auto& entry : section.value) {
            out.append(" ").append(orvelt::quoted(entry.key)).append("=");
            out.append(orvelt::quoted(entry.value));
        }
    }
    return out;
}

struct ParseCase {
    const char* name;
    std::string text;
    std::string expected;
};

class IniParse : public testing::TestWithParam<ParseCase> {};

TEST_P(IniParse, Gives) { EXPECT_EQ(dump(parseIni(GetParam().text)), GetParam().expected); }

// Worked case from PlusIsNoBareWordCharacter: in speed = 1e+5 the bare word ends at +, so speed
// gets 1e. Then +5 starts a new key with no value, while the quoted form keeps 1e+5 whole.
INSTANTIATE_TEST_SUITE_P(
    Syntax, IniParse,
    testing::Values(
        ParseCase{"KeysBeforeTheFirstHeaderAreInTheEmptySection", "fps = 60\n[player]\nlife = 3\n",
                  R"([] "fps"="60" | [player] "life"="3")"},
        ParseCase{"BareWordsKeepInnerBlanksAndLoseTrailingOnes", "max speed = 3   \t\n  name  =  a b  ",
                  R"([] "max speed"="3" "name"="a b")"},
        ParseCase{"CommentsWhereverATokenCouldBegin",
                  "# top\n; also\nlife = 3 # lives\nx = 1;y = 2\n[s] # c\n z = 4",
                  R"([] "life"="3" "x"="1" | [s] "z"="4")"},
        ParseCase{"ColonOrNoSeparator", "a: 1\nfullscreen\nb = 2", R"([] "a"="1" "fullscreen"="" "b"="2")"},
        ParseCase{"RepeatedHeadersMergeAndTheLaterValueWins",
                  "[s]\na = 1\n[t]\nb = 2\n[ s ]\na = 3\nc = 4\n[empty]",
                  R"([s] "a"="3" "c"="4" | [t] "b"="2" | [empty])"},
        ParseCase{"OptionLinesKeepTheirDashes", "--verbose\n--level = 2\n-- spaced = x\n-x = 1",
                  R"([] "--verbose"="" "--level"="2" "--spaced"="x" "-x"="1")"},
        ParseCase{"PlusIsNoBareWordCharacter", "speed = 1e+5\nq = \"1e+5\"",
                  R"([] "speed"="1e" "+5"="" "q"="1e+5")"},
        ParseCase{"LineBreaksAreOnlySeparators", "fps =\nspeed = 2\nafter = 1", R"([] "fps"="speed")"},
        ParseCase{"DotsAndHighBytesBelongToWords", "[a.b]\na.b = Zo\xC3\xAB/x\\y",
                  "[a.b] \"a.b\"=\"Zo\\xC3\\xAB/x\\\\y\""},
        ParseCase{"OtherCharactersStartAWord", "!a = @b c\nk = x!y", R"([] "!a"="@b c" "k"="x" "!y"="")"},
        ParseCase{"StringsStandForWords", "[\"my sec\"]\n\"a key\" = \"v = 1 # no comment\"\nr = r\"C:\\n\"",
                  R"([my sec] "a key"="v = 1 # no comment" "r"="C:\\n")"},
        ParseCase{"ByteOrderMarkIsSkipped", "\xEF\xBB\xBF" "a = 1", R"([] "a"="1")"},
        ParseCase{"CarriageReturnsSeparateLines", "a = 1\r\nb = 2\rc = 3", R"([] "a"="1" "b"="2" "c"="3")"},
        ParseCase{"NulEndsTheFile", std::string("a = 1\0b = 2", 11), R"([] "a"="1")"},
        ParseCase{"EmptyFile", "", ""}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// A syntax error ends the parse silently: the key read before it stays, nothing after.
class IniSyntaxError : public testing::TestWithParam<ParseCase> {};

TEST_P(IniSyntaxError, KeepsWhatCameBefore) {
    // A key before the bad text and a section after it let the dump show that nothing past the
    // error was kept.
    IniFile file = parseIni("[s]\nbefore = 1\n" + GetParam().text + "\n[t]\nafter = 2\n");
    EXPECT_EQ(dump(file), R"([s] "before"="1")");
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, IniSyntaxError,
    testing::Values(ParseCase{"LineStartingWithEquals", "= 2", ""},
                    ParseCase{"LineStartingWithColon", ": 2", ""},
                    ParseCase{"StrayClosingBracket", "]", ""},
                    ParseCase{"HeaderWithoutWord", "[]", ""},
                    ParseCase{"HeaderWithoutClosingBracket", "[open\nk = 1", ""},
                    ParseCase{"SeparatorWithoutValue", "k = ]", ""},
                    ParseCase{"OptionWithoutKey", "-- = 1", ""},
                    ParseCase{"StringBrokenByLineBreak", "k = \"open\nx = 1", ""},
                    ParseCase{"StringNeverClosed", "k = \"open", ""},
                    ParseCase{"UnknownEscape", R"(k = "bad \q")", ""},
                    ParseCase{"HexEscapeWithoutDigits", R"(k = "\xg")", ""},
                    ParseCase{"DecimalEscapeAbove255", R"(k = "\256")", ""},
                    ParseCase{"LongStringNeverClosed", "k = \"\"\"open\n\"\"", ""}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// A separator at end of file leaves b with no value, so b is dropped. A key with no separator,
// such as fullscreen, is kept with an empty value.
TEST(IniParse, SeparatorAtTheEndOfTheFileDropsItsKey) {
    EXPECT_EQ(dump(parseIni("a = 1\nb =")), R"([] "a"="1")");
}

TEST(IniStrings, EveryEscape) {
    // \x takes at most two hexadecimal digits: a third one after them is text again.
    IniFile file = parseIni(R"(e = "\n\N\l\L|\r\R\c\C|\f\F\e\E\a\A\b\B\t\T\v\V|\\\"\')"
                            R"(|\x41\x4a\x7z\xA9c\x4142|\65\0\255")");
    // The length 40 is given explicitly because \0 puts a NUL inside the value, where a plain C
    // string would end. \x7z takes one digit, giving byte 7 and then z. \x4142 gives A and then
    // the text 42. \255 becomes byte 0xff.
    EXPECT_EQ(file[""]["e"],
              std::string("\n\n\n\n|\r\r\r\r|\f\f\x1b\x1b\a\a\b\b\t\t\v\v|\\\"'|AJ\x07z\xA9"
                          "cA42|A\0\xff",
                          40));
}

TEST(IniStrings, RawStringsTakeBackslashesLiterally) {
    // In the raw form backslashes are not escapes, so the value ends with a literal backslash just
    // before the closing quote.
    EXPECT_EQ(parseIni(R"(p = R"a\nb\")")[""]["p"], "a\\nb\\");
}

TEST(IniStrings, LongStringsSpanLinesWithLineFeeds) {
    // A line break right after the opening triple quote is dropped, and CR LF or a lone CR becomes
    // LF. Escapes stay as literal text. v shows that only the first line break is dropped, and w
    // is an empty long string.
    IniFile file = parseIni(
        "t = \"\"\"\r\nfirst\r\nsecond\rthird \\n \"quoted\"\n\"\"\"\n"
        "u = \"\"\"same line\"\"\"\n"
        "v = \"\"\"\n\nblank above\"\"\"\n"
        "w = \"\"\"\"\"\"");
    EXPECT_EQ(file[""]["t"], "first\nsecond\nthird \\n \"quoted\"\n");
    EXPECT_EQ(file[""]["u"], "same line");
    EXPECT_EQ(file[""]["v"], "\nblank above");
    EXPECT_EQ(file[""]["w"], "");
}

}  // namespace
