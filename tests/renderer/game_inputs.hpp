#pragma once
// The vertex inputs the game's shader declares: positions read-mostly, colours and the
// per-instance model transforms rewritten during play.

#include <vector>

#include "orvelt/core/gpu_data.hpp"

namespace orvelt::testing {

inline const std::vector<ShaderAttribute> GAME_INPUTS = {
    {.name = "position",
     .thetype = DataType::Vec3F32,
     .memoryPerformanceHint = MemoryPerformanceHint::PreferFastRead},
    {.name = "color",
     .thetype = DataType::Vec4F32,
     .memoryPerformanceHint = MemoryPerformanceHint::PreferFastWrite},
    {.name = "transform",
     .thetype = DataType::Mat4F32,
     .perInstance = true,
     .memoryPerformanceHint = MemoryPerformanceHint::PreferFastWrite},
};

}  // namespace orvelt::testing
