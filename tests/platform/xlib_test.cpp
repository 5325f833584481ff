#include <gtest/gtest.h>

#include <dlfcn.h>

// Last: the Xlib headers define macros such as Bool.
#include "orvelt/platform/linux/xlib.hpp"

using namespace orvelt;

// The program reaches libX11 only through the table: before loadXlib the library is not in
// the process at all, so nothing can call it behind the table's back.
TEST(Xlib, LibraryComesInOnlyWithTheTable) {
    EXPECT_EQ(::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD), nullptr);
    loadXlib();
    void* library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(xlib.XOpenDisplay), ::dlsym(library, "XOpenDisplay"));
    EXPECT_EQ(reinterpret_cast<void*>(xlib.XSetStandardProperties),
              ::dlsym(library, "XSetStandardProperties"));
    EXPECT_EQ(reinterpret_cast<void*>(xlib.XkbSetDetectableAutoRepeat),
              ::dlsym(library, "XkbSetDetectableAutoRepeat"));
    ::dlclose(library);
}
