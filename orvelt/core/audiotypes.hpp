#pragma once
// The one sound format of the engine: stereo frames of two signed 16-bit samples at
// 44100 Hz. A SoundData's bytes are the interleaved little-endian layout the sound
// device takes as it is.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvelt {

inline constexpr int32_t AUDIO_SAMPLE_RATE = 44100;

// Element 0 the left, element 1 the right sample.
using Sample = std::array<int16_t, 2>;
using SoundData = std::vector<Sample>;
// Never changed after decoding; the mixer's sound table and every playback share it.
using Sound = std::shared_ptr<SoundData>;

static_assert(sizeof(Sample) == 4, "a frame is two packed 16-bit samples");

}  // namespace orvelt
