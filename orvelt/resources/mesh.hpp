#pragma once
// The engine's default texture: one opaque white pixel, nearest filtering, repeat.

#include "orvelt/core/fonttypes.hpp"
#include "orvelt/scene.hpp"

namespace orvelt {

// All four fields zero: nearest filtering both ways, repeat in both directions.
inline constexpr TextureSampler DEFAULTSAMPLER{};

// Made by makeDefaultTexture at start-up, released by releaseDefaultTexture at shutdown.
extern Texture DEFAULTEXTURE;

// Start-up step.
void makeDefaultTexture();
void releaseDefaultTexture();

}  // namespace orvelt
