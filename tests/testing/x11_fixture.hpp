#pragma once
// What the window tests share: the X tools, and waiting for the events that the X server
// delivers when it gets round to it.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "orvelt/platform/window.hpp"
#include "testing/deadline.hpp"
#include "testing/shell.hpp"

namespace orvelt::testing {

// Collects pendingEvents until `done` holds for what was collected, or the deadline
// passes.
std::vector<Event> eventsUntil(const NativeWindow& window,
                               const std::function<bool(const std::vector<Event>&)>& done);

// Collects events until `count` of them pass `wanted`.
std::vector<Event> collect(const NativeWindow& window, const std::function<bool(const Event&)>& wanted,
                           size_t count);

// Every event the server has sent the window so far: after a round trip on the window's
// connection, since the server sends each event it has queued before its reply. An X tool
// that has exited has had all its requests handled (closing its display waits for that),
// so this also takes everything that the tool caused.
std::vector<Event> eventsUpToNow(const NativeWindow& window);

// One event a line, so that a failed comparison shows the whole difference.
std::string lines(const std::vector<Event>& events);

}  // namespace orvelt::testing

namespace orvelt {
inline void PrintTo(const Event& event, std::ostream* out) { *out << toString(event); }
}  // namespace orvelt
