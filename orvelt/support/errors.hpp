#pragma once
// The engine's error kinds. Every error carries the name of its kind, its message and
// the place where it was raised; the unhandled-error report prints all three.

#include <cstdint>
#include <exception>
#include <source_location>
#include <string>
#include <string_view>

namespace orvelt {

class Exception : public std::exception {
public:
    explicit Exception(std::string message,
                       std::source_location where = std::source_location::current())
        : Exception("Exception", std::move(message), where) {}

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }
    const char* kind() const noexcept { return kind_; }
    const std::source_location& where() const noexcept { return where_; }

protected:
    Exception(const char* kind, std::string message, std::source_location where)
        : kind_(kind), message_(std::move(message)), where_(where) {}

private:
    const char* kind_;
    std::string message_;
    std::source_location where_;
};

#define ORVELT_ERROR_KIND(Name, Base)                                                  \
    class Name : public Base {                                                         \
    public:                                                                            \
        explicit Name(std::string message,                                             \
                      std::source_location where = std::source_location::current())    \
            : Base(#Name, std::move(message), where) {}                                \
                                                                                       \
    protected:                                                                         \
        Name(const char* kind, std::string message, std::source_location where)        \
            : Base(kind, std::move(message), where) {}                                 \
    }

ORVELT_ERROR_KIND(KeyError, Exception);
ORVELT_ERROR_KIND(IOError, Exception);
ORVELT_ERROR_KIND(OSError, Exception);
ORVELT_ERROR_KIND(ValueError, Exception);
ORVELT_ERROR_KIND(LibraryError, Exception);
ORVELT_ERROR_KIND(ResourceExhaustedError, Exception);
ORVELT_ERROR_KIND(RangeDefect, Exception);
ORVELT_ERROR_KIND(IndexDefect, Exception);
ORVELT_ERROR_KIND(OverflowDefect, Exception);
ORVELT_ERROR_KIND(DivByZeroDefect, Exception);
ORVELT_ERROR_KIND(FieldDefect, Exception);
ORVELT_ERROR_KIND(ObjectConversionDefect, Exception);
ORVELT_ERROR_KIND(UnpackDefect, Exception);
ORVELT_ERROR_KIND(AssertionDefect, Exception);
ORVELT_ERROR_KIND(NilAccessDefect, Exception);

// Raises AssertionDefect with the message: where, a blank, the condition between
// backticks, a blank and the detail. `where` is the check's position as
// "module(line, column)".
[[noreturn]] void failAssertion(std::string_view where, std::string_view condition,
                                std::string_view detail,
                                std::source_location site = std::source_location::current());

// The runtime's index error: "index 16 not in 0 .. 15".
[[noreturn]] void raiseIndexError(int64_t index, int64_t low, int64_t high,
                                  std::source_location site = std::source_location::current());

}  // namespace orvelt

// ORVELT_ASSERT(cond, "module(line, column)", "condition text" [, detail]):
// the detail is only evaluated when the check fails.
#define ORVELT_ASSERT(cond, where, condText, ...)                                      \
    do {                                                                               \
        if (!(cond)) [[unlikely]]                                                      \
            ::orvelt::failAssertion(where, condText, ::std::string_view(__VA_ARGS__)); \
    } while (0)
