// A game's program body on the engine, for the start-up tests: the start-up steps,
// initEngine and, with no error pending, what the engine then holds, one fact a line,
// and the releases. Arguments:
//   --debug           initEngine in debug mode
//   --no-vulkan       the loader step asks for a library that does not exist
//   --remove-own-dir  the program first deletes its own directory, the configuration root

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "orvelt/audio.hpp"
#include "orvelt/core/vulkanapi.hpp"
#include "orvelt/engine.hpp"
#include "orvelt/resources.hpp"
#include "orvelt/resources/mesh.hpp"
#include "orvelt/support/logging.hpp"
#include "orvelt/support/report.hpp"

using namespace orvelt;

namespace {

void say(const std::string& line) {
    std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
    installFailureHandlers();
    bool debug = false;
    std::vector<StartupStep> steps = startupSteps();
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--debug") {
            debug = true;
        } else if (arg == "--no-vulkan") {
            for (StartupStep& step : steps) {
                if (step.name == "loadVulkanLibrary")
                    step.run = [] { loadVulkanLibrary("libvulkan-missing.so.1"); };
            }
        } else if (arg == "--remove-own-dir") {
            std::filesystem::remove_all(std::filesystem::read_symlink("/proc/self/exe").parent_path());
        }
    }

    runStartupSteps(steps);
    Engine engine = initEngine("engine probe", debug);
    if (std::exception_ptr error = pendingStartupError()) dieOfUnhandledError(error);

    say("state: " + toString(engine.state));
    say(std::string("window: ") + (engine.window.display && engine.window.window ? "open" : "none"));
    say(std::string("surface: ") + (valid(engine.instance.surface) ? "made" : "none"));
    say(std::string("debugger: ") + (valid(engine.debugger.messenger) ? "made" : "none"));
    say(std::string("device: ") + (gpuDevice(engine).vk == engine.device.vk && valid(engine.device.vk) ? "made" : "none"));
    say("package: " + selectedMod);
    say("default texture: " + std::string(DEFAULTEXTURE.image ? "made" : "none"));
    say(std::string("mixer thread: ") + (pthread_kill(audiothread, 0) == 0 ? "running" : "none"));
    const char* enables = std::getenv("VK_LAYER_ENABLES");
    say(std::string("VK_LAYER_ENABLES: ") + (enables ? enables : "(unset)"));
    ORVELT_LOG(Level::Notice, "below the filter");
    ORVELT_LOG(Level::Warn, "through the console handler");
    say("updateInputs: " + toString(updateInputs(engine)));

    releaseGlobalState(engine);
    say(std::string("released: ") + toString(engine.state) + ", window " +
        (engine.window.display ? "kept" : "dropped") + ", package \"" + selectedMod + "\", default texture " +
        (DEFAULTEXTURE.image ? "kept" : "dropped") + ", " +
        std::to_string(EXTENSION_LOADERS.len()) + " extension loaders");
    ORVELT_LOG(Level::Warn, "no handler left");
    return 0;
}
