/*
 * Runs an action and reports an engine Exception as kind and message.
 */
#include "testing/expected_errors.hpp"

#include "orvelt/support/errors.hpp"

namespace orvelt::testing {

std::string raised(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        // The kind is joined to the message with ": ", the same form the tests compare against.
        return std::string(e.kind()) + ": " + e.message();
    }
    return "nothing raised";
}

}  // namespace orvelt::testing
