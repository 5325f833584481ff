/*
 * Creates the game window's Vulkan surface from the display and window handles of a NativeWindow,
 * using the Xlib surface extension.
 */
#include "orvelt/platform/linux/surface.hpp"

#include "orvelt/core/vulkan_xlib_commands.hpp"

VkSurfaceKHR orvelt::createNativeSurface(VkInstance instance, const NativeWindow& window) {
    ORVELT_ASSERT(valid(instance), "surface(5, 10)", "instance.valid");
    // Zero-initialised, so pNext and flags stay null and 0.
    VkXlibSurfaceCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
    info.dpy = window.display;
    info.window = window.window;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    vkCreateXlibSurfaceKHR(instance, &info, nullptr, &surface);
    return surface;
}
