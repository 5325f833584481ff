#pragma once
// The Vulkan surface of the game window.

#include "orvelt/core/vulkanapi.hpp"
#include "orvelt/platform/window.hpp"

namespace orvelt {

// The instance must be valid. The result is whatever vkCreateXlibSurfaceKHR left in it:
// null when creation failed.
VkSurfaceKHR createNativeSurface(VkInstance instance, const NativeWindow& window);

}  // namespace orvelt
