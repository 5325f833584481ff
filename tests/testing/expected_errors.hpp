#pragma once
// The one way the tests look at an expected error: its kind and its whole message in one
// text, so that a single comparison checks both and a failure shows what was raised.

#include <functional>
#include <string>

namespace orvelt::testing {

// What `action` raises, as "Kind: message" ("AssertionDefect: memory(37, 10) `types.len > 0` ");
// "nothing raised" when it returns. Anything that is not one of the engine's errors
// passes through and fails the test as an unexpected exception.
std::string raised(const std::function<void()>& action);

}  // namespace orvelt::testing
