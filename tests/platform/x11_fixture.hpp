#pragma once
// What the window tests share: running the X tools, waiting for events that the X server
// delivers when it gets round to it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "orvelt/platform/window.hpp"

namespace orvelt::testing {

// Runs `command` through the shell and returns its standard output.
inline std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << command;
    return output;
}

// Collects pendingEvents until `done` holds for what was collected, or two seconds pass.
inline std::vector<Event> eventsUntil(const NativeWindow& window,
                                      const std::function<bool(const std::vector<Event>&)>& done) {
    std::vector<Event> events;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done(events) && std::chrono::steady_clock::now() < deadline) {
        for (const Event& e : pendingEvents(window)) events.push_back(e);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return events;
}

// Collects events until `count` of them pass `wanted`.
inline std::vector<Event> collect(const NativeWindow& window,
                                  const std::function<bool(const Event&)>& wanted, size_t count) {
    std::vector<Event> kept;
    eventsUntil(window, [&](const std::vector<Event>& events) {
        kept.clear();
        for (const Event& e : events) {
            if (wanted(e)) kept.push_back(e);
        }
        return kept.size() >= count;
    });
    return kept;
}

// One event a line, so that a failed comparison shows the whole difference.
inline std::string lines(const std::vector<Event>& events) {
    std::string text;
    for (const Event& e : events) text += toString(e) + "\n";
    return text;
}

// Waits a little longer and returns whatever else arrived.
inline std::vector<Event> eventsForAWhile(const NativeWindow& window) {
    std::vector<Event> events;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end) {
        for (const Event& e : pendingEvents(window)) events.push_back(e);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return events;
}

}  // namespace orvelt::testing

namespace orvelt {
inline void PrintTo(const Event& event, std::ostream* out) { *out << toString(event); }
}  // namespace orvelt
