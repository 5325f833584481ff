/*
 * Copies the characters before the first NUL out of a fixed-length buffer, or returns empty when
 * there is none.
 */
#include "orvelt/core/utils.hpp"

#include <cstring>

namespace orvelt {

std::string cleanString(const char* chars, size_t length) {
    const void* nul = std::memchr(chars, '\0', length);
    if (!nul) return {};
    return std::string(chars, static_cast<const char*>(nul));
}

}  // namespace orvelt
