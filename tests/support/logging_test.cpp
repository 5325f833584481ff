/*
 * Tests logging handlers and the level filter. Messages below the filter are dropped before their
 * text is built, the console handler prints a label, a blank and the message, and each thread has
 * its own filter that starts at All.
 */
#include <gtest/gtest.h>

#include "orvelt/support/logging.hpp"

#include <thread>

using namespace orvelt;

TEST(Logging, FilterDropsLowerLevelsWithoutBuildingTheirText) {
    std::vector<std::string> lines;
    // Cleared first so that handlers added by other tests add no lines here.
    clearLogHandlers();
    addLogHandler([&](Level level, std::string_view m) {
        lines.push_back(std::string(levelLabel(level)) + " " + std::string(m));
    });
    setLogFilter(Level::Warn);
    int built = 0;
    auto text = [&] {
        ++built;
        return std::string("detail");
    };
    ORVELT_LOG(Level::Debug, text());
    ORVELT_LOG(Level::Notice, text());
    ORVELT_LOG(Level::Warn, text());
    ORVELT_LOG(Level::Fatal, "last");
    // Only the Warn call built its text; Debug and Notice fell below the Warn filter and skipped
    // it.
    EXPECT_EQ(built, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"WARN detail", "FATAL last"}));
    EXPECT_EQ(levelName(logFilter()), "lvlWarn");
    clearLogHandlers();
    // Restored so that later tests on this thread start from All.
    setLogFilter(Level::All);
}

TEST(Logging, ConsoleLineIsLabelBlankMessage) {
    clearLogHandlers();
    addConsoleLogHandler();
    testing::internal::CaptureStdout();
    logMessage(Level::Error, "it broke");
    logMessage(Level::Info, "fine");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR it broke\nINFO fine\n");
    clearLogHandlers();
}

TEST(Logging, FilterBelongsToTheThread) {
    setLogFilter(Level::Error);
    Level other = Level::None;
    // The new thread never set a filter, so it sees All even though this thread set Error.
    std::thread([&] { other = logFilter(); }).join();
    EXPECT_EQ(other, Level::All);
    setLogFilter(Level::All);
}
