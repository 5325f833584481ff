/*
 * Polls the window's event queue under the shared deadline. eventsUntil keeps adding to one list
 * across tries and hands all of it to a predicate; collect filters through it, and eventsUpToNow
 * forces a round trip before draining.
 */
#include "testing/x11_fixture.hpp"

namespace orvelt::testing {

std::vector<Event> eventsUntil(const NativeWindow& window,
                               const std::function<bool(const std::vector<Event>&)>& done) {
    std::vector<Event> events;
    waitUntil(
        [&] {
            for (const Event& e : pendingEvents(window)) events.push_back(e);
            return done(events);
        },
        PATIENCE, std::chrono::milliseconds(5));
    return events;
}

std::vector<Event> collect(const NativeWindow& window, const std::function<bool(const Event&)>& wanted,
                           size_t count) {
    std::vector<Event> kept;
    eventsUntil(window, [&](const std::vector<Event>& events) {
        // Rebuilt from every event on each try, since `events` only grows; the result may hold
        // more than `count`.
        kept.clear();
        for (const Event& e : events) {
            if (wanted(e)) kept.push_back(e);
        }
        return kept.size() >= count;
    });
    return kept;
}

std::vector<Event> eventsUpToNow(const NativeWindow& window) {
    getMousePosition(window);  // XQueryPointer waits for the server's reply
    return pendingEvents(window);
}

std::string lines(const std::vector<Event>& events) {
    std::string text;
    for (const Event& e : events) text += toString(e) + "\n";
    return text;
}

}  // namespace orvelt::testing
