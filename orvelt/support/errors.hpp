#pragma once
// The engine's error kinds. Every error carries the name of its kind, its message and
// the place where it was raised; the unhandled-error report prints all three.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace orvelt {

// A place in the source: file, function, line and column. Filled by ORVELT_HERE, from
// std::source_location where the standard library has it, and from the compiler's own
// builtins where it does not (clang 14 with this standard library, as the fuzz build uses).
class SourceSite {
public:
    constexpr SourceSite() noexcept = default;
    constexpr SourceSite(const char* file, const char* function, unsigned line,
                         unsigned column) noexcept
        : file_(file), function_(function), line_(line), column_(column) {}
#if defined(__cpp_lib_source_location)
    constexpr explicit SourceSite(const std::source_location& where) noexcept
        : SourceSite(where.file_name(), where.function_name(), where.line(), where.column()) {}
#endif

    constexpr const char* file_name() const noexcept { return file_; }
    constexpr const char* function_name() const noexcept { return function_; }
    constexpr unsigned line() const noexcept { return line_; }
    constexpr unsigned column() const noexcept { return column_; }

private:
    const char* file_ = "";
    const char* function_ = "";
    unsigned line_ = 0;
    unsigned column_ = 0;
};

}  // namespace orvelt

// The SourceSite of the place where this is written; as a default argument, the place of
// the call that leaves the argument out.
#if defined(__cpp_lib_source_location)
#define ORVELT_HERE (::orvelt::SourceSite(::std::source_location::current()))
#else
#if defined(__has_builtin)
#if __has_builtin(__builtin_COLUMN)
#define ORVELT_BUILTIN_COLUMN_ __builtin_COLUMN()
#endif
#endif
#if !defined(ORVELT_BUILTIN_COLUMN_)
#define ORVELT_BUILTIN_COLUMN_ 0u
#endif
#define ORVELT_HERE                                                                    \
    (::orvelt::SourceSite(__builtin_FILE(), __builtin_FUNCTION(),                      \
                          static_cast<unsigned>(__builtin_LINE()),                     \
                          static_cast<unsigned>(ORVELT_BUILTIN_COLUMN_)))
#endif

namespace orvelt {

class Exception : public std::exception {
public:
    explicit Exception(std::string message, SourceSite where = ORVELT_HERE)
        : Exception("Exception", std::move(message), where) {}

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }
    const char* kind() const noexcept { return kind_; }
    const SourceSite& where() const noexcept { return where_; }

protected:
    Exception(const char* kind, std::string message, SourceSite where)
        : kind_(kind), message_(std::move(message)), where_(where) {}

private:
    const char* kind_;
    std::string message_;
    SourceSite where_;
};

#define ORVELT_ERROR_KIND(Name, Base)                                                  \
    class Name : public Base {                                                         \
    public:                                                                            \
        explicit Name(std::string message,                                             \
                      SourceSite where = ORVELT_HERE)                                  \
            : Base(#Name, std::move(message), where) {}                                \
                                                                                       \
    protected:                                                                         \
        Name(const char* kind, std::string message, SourceSite where)                  \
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
                                std::string_view detail, SourceSite site = ORVELT_HERE);

// The runtime's index error: "index 16 not in 0 .. 15".
[[noreturn]] void raiseIndexError(int64_t index, int64_t low, int64_t high,
                                  SourceSite site = ORVELT_HERE);

}  // namespace orvelt

// ORVELT_ASSERT(cond, "module(line, column)", "condition text" [, detail]):
// the detail is only evaluated when the check fails.
#define ORVELT_ASSERT(cond, where, condText, ...)                                      \
    do {                                                                               \
        if (!(cond)) [[unlikely]]                                                      \
            ::orvelt::failAssertion(where, condText, ::std::string_view(__VA_ARGS__)); \
    } while (0)
