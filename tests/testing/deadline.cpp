/*
 * Polls a condition against the steady clock until it holds or the limit passes.
 */
#include "testing/deadline.hpp"

#include <thread>

namespace orvelt::testing {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
               std::chrono::milliseconds interval) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(interval);
    }
    // One last check, so a condition that became true during the final sleep still counts.
    return condition();
}

}  // namespace orvelt::testing
