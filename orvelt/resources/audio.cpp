/*
 * Decodes whole sound files into shared vectors of stereo 16-bit frames. readAU reads six
 * big-endian header words, checks the magic word, sample rate and channel count, jumps to the data
 * offset and then reads frames through readSample until the stream ends. readVorbis hands the
 * entire byte string to the stb_vorbis decoder, checks rate and channels, then copies stereo
 * output in one move or puts each mono value on both sides. Both refuse any rate other than
 * AUDIO_SAMPLE_RATE and any channel count other than 1 or 2.
 */
#include "orvelt/resources/audio.hpp"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "orvelt/support/errors.hpp"

#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace orvelt {
namespace {

struct AuHeader {
    uint32_t magicNumber;
    uint32_t dataOffset;
    uint32_t dataSize;
    uint32_t encoding;
    uint32_t sampleRate;
    uint32_t channels;
};

// Most significant byte first: the bytes 00 00 AC 44 give 44100.
uint32_t readUint32BE(ByteStream& stream) {
    unsigned char bytes[4];
    stream.readInto(bytes, sizeof bytes);
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

int16_t readInt16BE(ByteStream& stream) {
    unsigned char bytes[2];
    stream.readInto(bytes, sizeof bytes);
    // Assembled unsigned and then reinterpreted, so the bytes FF FE give -2 rather than 65534.
    return static_cast<int16_t>(uint16_t(bytes[0]) << 8 | uint16_t(bytes[1]));
}

void checkChannels(int64_t channels) {
    if (channels != 1 && channels != 2)
        throw Exception(
            "Only support mono and stereo audio at the moment (1 or 2 channels), but found " +
            std::to_string(channels));
}

struct FreeWithLibc {
    void operator()(short* p) const { std::free(p); }
};

}  // namespace

Sample readSample(ByteStream& stream, uint32_t channels) {
    int16_t left = readInt16BE(stream);
    int16_t right = channels == 2 ? readInt16BE(stream) : left;
    return {left, right};
}

Sound readAU(ByteStream& stream) {
    AuHeader header;
    header.magicNumber = readUint32BE(stream);
    header.dataOffset = readUint32BE(stream);
    header.dataSize = readUint32BE(stream);
    header.encoding = readUint32BE(stream);
    header.sampleRate = readUint32BE(stream);
    header.channels = readUint32BE(stream);

    // The magic word is checked by assertion, while the rate and channels below raise an
    // Exception.
    ORVELT_ASSERT(header.magicNumber == 0x2E736E64, "audio(48, 10)",
                  "header.magicNumber == 0x2E736E64");
    if (header.sampleRate != uint32_t(AUDIO_SAMPLE_RATE))
        throw Exception("Only support sample rate of " + std::to_string(AUDIO_SAMPLE_RATE) +
                        " Hz but got " + std::to_string(header.sampleRate) +
                        " Hz, please resample (e.g. ffmpeg -i <infile> -ar " +
                        std::to_string(AUDIO_SAMPLE_RATE) + " <outfile>)");
    checkChannels(header.channels);

    // The encoding and the data size are not consulted: the data is always 16-bit
    // big-endian and runs to the end of the file.
    Sound sound = std::make_shared<SoundData>();
    // Any header bytes between the 24 read so far and dataOffset are skipped.
    stream.setPosition(header.dataOffset);
    // Reserves the remaining bytes divided by the bytes per frame: 8000 remaining bytes in stereo
    // reserve 2000 frames.
    sound->reserve((stream.size() - stream.position()) / (2 * header.channels));
    while (!stream.atEnd()) sound->push_back(readSample(stream, header.channels));
    return sound;
}

Sound readVorbis(ByteStream& stream) {
    // The decoder reads this string in place, so it must outlive the decode call.
    std::string data = stream.readAll();
    if (data.empty()) throw Exception("Unable to read ogg/vorbis sound file: no data");
    // The decoder takes the length as a 32-bit signed integer.
    if (data.size() > size_t(std::numeric_limits<int>::max()))
        throw Exception("Unable to read ogg/vorbis sound file: " + std::to_string(data.size()) +
                        " bytes is longer than the decoder can take");

    int channels = 0;
    int sampleRate = 0;
    short* output = nullptr;
    // Returns the frame count, that is samples per channel, with a malloc'd interleaved buffer in
    // output; a negative count signals failure.
    int frames = stb_vorbis_decode_memory(reinterpret_cast<const unsigned char*>(data.data()),
                                          static_cast<int>(data.size()), &channels, &sampleRate,
                                          &output);
    if (frames < 0)
        throw Exception("Unable to read ogg/vorbis sound file, error code: " +
                        std::to_string(frames));
    // Taken over only after the failure check, and before the rate and channel checks, so that
    // their throws still free the buffer with std::free.
    std::unique_ptr<short, FreeWithLibc> decoded(output);

    if (sampleRate != AUDIO_SAMPLE_RATE)
        throw Exception("Only support sample rate of " + std::to_string(AUDIO_SAMPLE_RATE) +
                        " Hz but got " + std::to_string(sampleRate) +
                        " Hz, please resample (e.g. ffmpeg -i <infile> -acodec libvorbis -ar " +
                        std::to_string(AUDIO_SAMPLE_RATE) + " <outfile>)");
    checkChannels(channels);

    Sound sound = std::make_shared<SoundData>();
    // Zero frames give an empty sound without reading the buffer.
    if (frames == 0) return sound;
    if (channels == 2) {
        // The decoder's left-right interleaving is the layout of a Sample.
        sound->resize(size_t(frames));
        std::memcpy(sound->data(), decoded.get(), size_t(frames) * sizeof(Sample));
    } else {
        sound->reserve(size_t(frames));
        for (int i = 0; i < frames; ++i) {
            // Each mono value becomes both sides: 120 becomes {120, 120}.
            int16_t s = decoded.get()[i];
            sound->push_back({s, s});
        }
    }
    return sound;
}

}  // namespace orvelt
