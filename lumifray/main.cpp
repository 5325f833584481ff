// The program body: the engine's start-up steps, the engine, the game, and the release of
// the global state. Any error ends the program with the report and exit status 1.

#include <exception>

#include "lumifray/game.hpp"
#include "lumifray/rules.hpp"
#include "orvelt/core/buildconfig.hpp"
#include "orvelt/engine.hpp"
#include "orvelt/support/report.hpp"

int main() {
    orvelt::installFailureHandlers();
    orvelt::runReportingErrors([] {
        orvelt::runStartupSteps();
        lumifray::engine = orvelt::initEngine("Lumifray", orvelt::ENGINE_DEBUG);
        // Reported only now, after initEngine's first line.
        if (std::exception_ptr error = orvelt::pendingStartupError()) std::rethrow_exception(error);
        lumifray::main();
        orvelt::releaseGlobalState(lumifray::engine);
    });
    return 0;
}
