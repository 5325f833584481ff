/*
 * Parses INI text into an ordered table of sections, each an ordered table of key and value
 * strings. parseIni cuts the text at its first NUL and drops a leading UTF-8 byte order mark, then
 * drives a Scanner: it skips gaps, then reads either a bracketed section header or a key with an
 * optional '=' or ':' and value. Each pair is stored under the current section. The Scanner holds
 * only the text and a position; readWord picks a bare word, a quoted string with escapes, a raw
 * string (r"...") or a triple-quoted long string. Any failed read breaks the loop, and the pairs
 * stored so far are kept.
 */
#include "orvelt/support/ini.hpp"

#include <optional>

namespace orvelt {

namespace {

bool isLineBreak(char c) { return c == '\n' || c == '\r'; }

// The set includes the space, so "Hello World" is one word, and every byte from 0x80 up, so UTF-8
// text passes through.
bool isBareWordChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '.' || c == '/' || c == '\\' || c == ' ' || c >= 0x80;
}

// Returns -1 for a non-hex character, which ends the digit loop of a "\x" escape.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads tokens from the text; every read that meets a syntax error returns nullopt or
// false, and the parser stops there.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    // Callers must check atEnd first.
    char peek() const { return text_[pos_]; }
    bool startsWith(std::string_view s) const { return text_.substr(pos_).starts_with(s); }
    void advance(size_t n = 1) { pos_ += n; }

    // Blanks, tabs, line breaks and comments.
    void skipGaps() {
        // A comment runs up to the line break, which the next pass then skips as a gap.
        while (!atEnd()) {
            char c = peek();
            if (c == ' ' || c == '\t' || isLineBreak(c)) {
                ++pos_;
            } else if (c == '#' || c == ';') {
                while (!atEnd() && !isLineBreak(peek())) ++pos_;
            } else {
                return;
            }
        }
    }

    // A bare word or a string; nothing where the text holds a separator, a bracket or
    // nothing at all.
    std::optional<std::string> readWord() {
        if (atEnd()) return std::nullopt;
        char c = peek();
        if (c == '=' || c == ':' || c == '[' || c == ']') return std::nullopt;
        if (c == '"') return readString(false);
        // The 'r' is consumed here, so readString starts on the quote; raw turns off escapes, and
        // r""" still gives a long string.
        if ((c == 'r' || c == 'R') && pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
            ++pos_;
            return readString(true);
        }
        return readBareWord();
    }

private:
    // Separators and brackets are not in the set, so "name = a b  " reads "name" and then "a b"
    // once trailing blanks are dropped.
    std::string readBareWord() {
        // The first character is whatever no other token claims; the rest must belong to
        // the bare-word set.
        size_t start = pos_++;
        while (!atEnd() && isBareWordChar(static_cast<unsigned char>(peek()))) ++pos_;
        // Leading blanks were already skipped by skipGaps; trailing ones are in the set and are
        // trimmed here.
        size_t end = pos_;
        while (end > start && text_[end - 1] == ' ') --end;
        return std::string(text_.substr(start, end - start));
    }

    std::optional<std::string> readString(bool raw) {
        // The triple quote is checked before the opening quote is consumed.
        if (startsWith("\"\"\"")) return readLongString();
        ++pos_;
        std::string out;
        for (;;) {
            // A one-line string must close on its own line; meeting a line break or the end fails
            // the read.
            if (atEnd() || isLineBreak(peek())) return std::nullopt;
            char c = text_[pos_++];
            if (c == '"') return out;
            if (c == '\\' && !raw) {
                if (!readEscape(out)) return std::nullopt;
            } else {
                out += c;
            }
        }
    }

    // Long strings are taken verbatim; only their line breaks are normalised.
    std::optional<std::string> readLongString() {
        // A line break right after the opening quotes is dropped, so the content may start on the
        // next line.
        pos_ += 3;
        skipLineBreak();
        std::string out;
        for (;;) {
            if (atEnd()) return std::nullopt;
            if (startsWith("\"\"\"")) {
                pos_ += 3;
                return out;
            }
            // "\r\n", "\r" and "\n" each become a single '\n'.
            if (skipLineBreak()) {
                out += '\n';
            } else {
                out += text_[pos_++];
            }
        }
    }

    bool skipLineBreak() {
        // "\r\n" is tested first so that it counts as one break, not two.
        if (startsWith("\r\n")) {
            pos_ += 2;
        } else if (!atEnd() && isLineBreak(peek())) {
            ++pos_;
        } else {
            return false;
        }
        return true;
    }

    // After a backslash in a quoted string.
    bool readEscape(std::string& out) {
        if (atEnd()) return false;
        char c = text_[pos_++];
        switch (c) {
            // Escape letters match in either case.
            case 'n': case 'N': case 'l': case 'L': out += '\n'; return true;
            case 'r': case 'R': case 'c': case 'C': out += '\r'; return true;
            case 'f': case 'F': out += '\f'; return true;
            case 'e': case 'E': out += '\x1b'; return true;
            case 'a': case 'A': out += '\a'; return true;
            case 'b': case 'B': out += '\b'; return true;
            case 't': case 'T': out += '\t'; return true;
            case 'v': case 'V': out += '\v'; return true;
            case '\\': case '"': case '\'': out += c; return true;
            case 'x': {
                int value = 0;
                int digits = 0;
                // At most two hex digits: "\x41" gives 0x41, and "\x4g" gives 0x04, leaving 'g' as
                // text.
                while (digits < 2 && !atEnd() && hexDigit(peek()) >= 0) {
                    value = value * 16 + hexDigit(text_[pos_++]);
                    ++digits;
                }
                if (digits == 0) return false;
                out += static_cast<char>(value);
                return true;
            }
            default:
                break;
        }
        // Any other character must begin a decimal escape: "\65" gives 65, and "\256" fails once
        // the value passes 255.
        if (c < '0' || c > '9') return false;
        int value = c - '0';
        while (!atEnd() && peek() >= '0' && peek() <= '9') {
            value = value * 10 + (text_[pos_++] - '0');
            if (value > 255) return false;
        }
        out += static_cast<char>(value);
        return true;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

IniFile parseIni(std::string_view text) {
    // Nothing after the first NUL is parsed.
    if (size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    // A UTF-8 byte order mark is skipped.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

    IniFile file;
    std::string section;
    Scanner in(text);
    for (;;) {
        in.skipGaps();
        if (in.atEnd()) break;

        if (in.peek() == '[') {
            in.advance();
            in.skipGaps();
            std::optional<std::string> name = in.readWord();
            // A header that is not a word inside brackets ends the parse.
            if (!name) break;
            in.skipGaps();
            if (in.atEnd() || in.peek() != ']') break;
            in.advance();
            section = std::move(*name);
            // The section is created even if no keys follow; a repeated header reuses it, so the
            // keys of both headers merge.
            file.getOrInsert(section);
            continue;
        }

        std::string key;
        // Gaps after "--" are dropped, so "-- foo" gives the key "--foo" rather than the bare word
        // "-- foo".
        if (in.startsWith("--")) {
            in.advance(2);
            in.skipGaps();
            key = "--";
        }
        std::optional<std::string> word = in.readWord();
        if (!word) break;
        key += *word;

        std::string value;
        in.skipGaps();
        // A key with no separator is stored with an empty value.
        if (!in.atEnd() && (in.peek() == '=' || in.peek() == ':')) {
            in.advance();
            in.skipGaps();
            std::optional<std::string> v = in.readWord();
            if (!v) break;
            value = std::move(*v);
        }
        // A repeated key replaces the value but keeps the entry's first position.
        file.getOrInsert(section).set(std::move(key), std::move(value));
    }
    return file;
}

}  // namespace orvelt
