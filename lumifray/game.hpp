#pragma once
// The game's set-up and main loop.

#include <utility>
#include <vector>

#include "orvelt/core/gpu_data.hpp"

namespace lumifray {

// Seconds of processor time used by the calling thread.
double cpuTime();

// Gives the engine a renderer built from the game's shaders; returns the vertex input
// and the (empty) samplers the scene is set up with.
std::pair<std::vector<orvelt::ShaderAttribute>, std::vector<orvelt::ShaderAttribute>>
initRenderer();

// Sets up the sounds and the scene, then runs the loop until the window is closed or
// Escape is held at the start of a pass.
void main();

}  // namespace lumifray
