#pragma once
// Colours written as hexadecimal text ("FF0000FF" is opaque red) and their Vec4f form:
// red, green, blue, alpha in 0..1.

#include <string_view>

#include "orvelt/core/vector.hpp"

namespace orvelt {

// "RGB", "RGBA", "RRGGBB" or "RRGGBBAA", optionally after one "#"; without an alpha
// digit the colour is opaque.
Vec4f hexToColorAlpha(std::string_view value);

}  // namespace orvelt
