/*
 * Formats the position tag that ORVELT_PRECONDITION hands to ORVELT_ASSERT.
 */
#include "orvelt/vulkan/precondition.hpp"

namespace orvelt::detail {

std::string checkSite(std::string_view file, unsigned line, unsigned column) {
    if (size_t slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
    if (size_t dot = file.find('.'); dot != std::string_view::npos) file = file.substr(0, dot);
    return std::string(file) + "(" + std::to_string(line) + ", " + std::to_string(column) + ")";
}

}  // namespace orvelt::detail
