#pragma once
// Preconditions of the GPU objects: a failed one raises AssertionDefect whose message
// starts with the check's own position, "swapchain(120, 5)", then the condition text.

#include <string>
#include <string_view>

#include "orvelt/support/errors.hpp"

namespace orvelt::detail {

// "stem(line, column)" for a source file path: directories and extension dropped.
std::string checkSite(std::string_view file, unsigned line, unsigned column);

}  // namespace orvelt::detail

#define ORVELT_PRECONDITION(cond, condText, ...)                                      \
    ORVELT_ASSERT(cond,                                                               \
                  ::orvelt::detail::checkSite(__FILE__, __LINE__, ORVELT_HERE.column()), \
                  condText __VA_OPT__(, ) __VA_ARGS__)
