#pragma once
// The instance extensions this platform's window surface needs.

#include <array>

namespace orvelt {

inline constexpr std::array<const char*, 1> REQUIRED_PLATFORM_EXTENSIONS = {"VK_KHR_xlib_surface"};

}  // namespace orvelt
