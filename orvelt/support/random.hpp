#pragma once
// The process-wide pseudo-random generator (xoroshiro128+). It starts from a fixed
// state at start-up so that every draw before seeding is reproducible, and the game
// seeds it from the kernel once its set-up begins. Main thread only.

#include <cstdint>

namespace orvelt {

struct RandomState {
    uint64_t s0 = 0;
    uint64_t s1 = 0;
};

// Start-up step: the generator gets its fixed default state.
void setDefaultRandomState();

// Seeds the generator with 16 bytes from the kernel's random source; raises OSError
// when the kernel cannot supply them.
void randomize();

// Replaces the state; a state of two zero words would only ever yield zeros and is
// refused with ValueError.
void setRandomState(RandomState state);
RandomState randomState();

// The next raw 64-bit output.
uint64_t nextRandom();

// A uniform float in [0, max) for max > 0; 0 for max = 0.
double rand(double max);

// A uniform integer in 0 .. max, both ends included; max must not be negative.
int64_t randInclusive(int64_t max);

}  // namespace orvelt
