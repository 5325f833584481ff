#pragma once
// Text forms used in diagnostics and log messages.
//   floats:    "%.16g" of the value widened to 64 bits, ".0" appended when the text holds
//              neither '.' nor a letter; "nan", "inf", "-inf"; always a point
//   sequences: "@[a, b]"     strings: in double quotes     records: "(name: value, ...)"

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orvelt {

std::string floatToString(double value);
// A matrix element: "%#.2g" (12.7 gives "13.", 0.001 gives "0.0010").
std::string matrixElementToString(double value);
// A string in double quotes, with '"', '\\' and control characters escaped.
std::string quoted(std::string_view text);
// A one-byte character literal: 'a', '\t', '\x00'.
std::string charLiteral(char c);

inline std::string toString(float value) { return floatToString(value); }
inline std::string toString(double value) { return floatToString(value); }
inline std::string toString(bool value) { return value ? "true" : "false"; }
inline std::string toString(const std::string& text) { return text; }
inline std::string toString(std::string_view text) { return std::string(text); }
inline std::string toString(const char* text) { return text; }
template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
std::string toString(T value) {
    return std::to_string(value);
}

// An element inside a sequence or record: strings are quoted there.
template <class T>
std::string elementToString(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return quoted(std::string_view(value));
    } else {
        return toString(value);
    }
}

template <class T>
std::string toString(const std::vector<T>& items) {
    std::string text = "@[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += ", ";
        text += elementToString(items[i]);
    }
    return text + "]";
}

// Builds the record form field by field: RecordText().field("a", 1).field("b", "x").str()
// gives "(a: 1, b: \"x\")".
class RecordText {
public:
    template <class T>
    RecordText& field(std::string_view name, const T& value) {
        return rawField(name, elementToString(value));
    }
    // A field whose value text is already formed.
    RecordText& rawField(std::string_view name, std::string_view valueText) {
        text_ += text_.size() > 1 ? ", " : "";
        text_.append(name).append(": ").append(valueText);
        return *this;
    }
    std::string str() const { return text_ + ")"; }

private:
    std::string text_ = "(";
};

}  // namespace orvelt
