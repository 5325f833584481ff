#pragma once
// Waiting on the X server, the window manager or the game: always a deadline on the steady
// clock, polled, never a count of frames or a fixed sleep, so that a loaded machine only
// makes a test slower.

#include <chrono>
#include <functional>

namespace orvelt::testing {

// Long enough for a machine with two loaded cores running the sanitizers; a test that
// passes only waits as long as the condition takes.
inline constexpr std::chrono::milliseconds PATIENCE = std::chrono::seconds(30);

// Polls `condition` until it holds or `limit` has passed; whether it held. The condition
// is checked once more at the deadline, so a slow last poll still counts.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = PATIENCE,
               std::chrono::milliseconds interval = std::chrono::milliseconds(10));

}  // namespace orvelt::testing
