/*
 * Builds the messages of the assertion and index errors and throws them, tagged with the call site
 * passed in.
 */
#include "orvelt/support/errors.hpp"

namespace orvelt {

void failAssertion(std::string_view where, std::string_view condition, std::string_view detail,
                   SourceSite site) {
    std::string message;
    // The four extra characters are the blank and backtick on each side of the condition.
    message.reserve(where.size() + condition.size() + detail.size() + 4);
    message.append(where).append(" `").append(condition).append("` ").append(detail);
    throw AssertionDefect(std::move(message), site);
}

void raiseIndexError(int64_t index, int64_t low, int64_t high, SourceSite site) {
    throw IndexDefect("index " + std::to_string(index) + " not in " + std::to_string(low) +
                          " .. " + std::to_string(high),
                      site);
}

}  // namespace orvelt
