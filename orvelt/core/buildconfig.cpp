/*
 * Start-up check that the settings root, read relative to the executable, is relative.
 */
#include "orvelt/core/buildconfig.hpp"

#include "orvelt/support/errors.hpp"

namespace orvelt {

void checkConfigRoot(std::string_view root) {
    ORVELT_ASSERT(!isAbsolute(root), "buildconfig(42, 1)", "not isAbsolute(CONFIGROOT)");
}

}  // namespace orvelt
