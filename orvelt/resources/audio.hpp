#pragma once
// Decoders from the bytes of a sound file to a Sound: Sun AU (16-bit big-endian linear
// PCM) and Ogg Vorbis. Both take a stream at the start of the file, decode it whole and
// refuse anything but 44100 Hz mono or stereo.

#include <cstdint>

#include "orvelt/core/audiotypes.hpp"
#include "orvelt/support/bytestream.hpp"

namespace orvelt {

// The next frame of an AU file's data: one big-endian value as left and the next as
// right, or for one channel the same value on both sides.
Sample readSample(ByteStream& stream, uint32_t channels);

Sound readAU(ByteStream& stream);
Sound readVorbis(ByteStream& stream);

}  // namespace orvelt
