// The start-up of a program on the engine, run as a child process: what it writes, where,
// and how it ends.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/temporary_folder.hpp"

namespace {

using orvelt::testing::TemporaryFolder;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the probe at `program` with `environment` (shell assignments) before it.
Outcome runProbe(const std::string& environment, const std::string& arguments,
                 const std::string& program = STARTUP_PROBE) {
    TemporaryFolder outputs("engine-probe-output");
    std::filesystem::path out = outputs / "probe.out";
    std::filesystem::path err = outputs / "probe.err";
    std::string command = "env " + environment + " '" + program + "' " + arguments + " >'" +
                          out.string() + "' 2>'" + err.string() + "'";
    int raw = std::system(command.c_str());
    Outcome outcome;
    if (WIFEXITED(raw)) outcome.status = WEXITSTATUS(raw);
    outcome.out = readFile(out);
    outcome.err = readFile(err);
    return outcome;
}

// What the probe writes when the engine was built and the loop has ended.
std::string probeReport(const std::string& debugger, const std::string& layerEnables) {
    return "Set log level to lvlWarn\n"
           "state: Starting\n"
           "window: open\n"
           "surface: made\n"
           "debugger: " + debugger + "\n"
           "device: made\n"
           "package: default\n"
           "default texture: made\n"
           "mixer thread: running\n"
           "VK_LAYER_ENABLES: " + layerEnables + "\n"
           "WARN through the console handler\n"
           "updateInputs: Running\n"
           "released: Starting, window dropped, package \"\", default texture dropped, 0 extension loaders\n";
}

TEST(EngineStartup, BuildsTheEngineAndReleasesTheGlobalStateAfterTheLoop) {
    Outcome run = runProbe("VK_LAYER_ENABLES=kept", "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, probeReport("none", "kept"));
    EXPECT_EQ(run.err, "");
}

// Without the validation layer the debug instance still gets the loader's messenger.
TEST(EngineStartup, DebugModeAsksForValidationAndDropsALayerThatIsNotInstalled) {
    Outcome run = runProbe("VK_LAYER_ENABLES=replaced VK_LAYER_PATH=/nonexistent", "--debug");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              probeReport("made", "VK_VALIDATION_FEATURE_ENABLE_BEST_PRACTICES_EXT"));
}

// The failed step's report comes after initEngine's first line, and the engine is not
// built: without a display that would have been "Failed to open display".
TEST(EngineStartup, AFailedStepIsReportedAfterTheFirstLineAndNothingIsBuilt) {
    Outcome run = runProbe("DISPLAY=:999", "--no-vulkan");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Set log level to lvlWarn\n");
    EXPECT_NE(run.err.find("\nException: Unable to load vulkan library\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("display"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.rfind("Unhandled error raised at ", 0), 0u) << run.err;
}

// A later step: the settings cannot be read once the configuration root is gone.
TEST(EngineStartup, ASettingsErrorIsPendingLikeAnyOther) {
    TemporaryFolder root("engine-probe-root");
    std::filesystem::copy_file(STARTUP_PROBE, root / "probe");
    Outcome run = runProbe("DISPLAY=:999", "--remove-own-dir", (root / "probe").string());
    EXPECT_FALSE(std::filesystem::exists(root.path()));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Set log level to lvlWarn\n");
    EXPECT_NE(run.err.find("\nOSError: "), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("display"), std::string::npos) << run.err;
}

}  // namespace
