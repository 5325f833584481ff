/*
 * Tests the AU and Ogg Vorbis decoders in orvelt/resources/audio. AuFile builds AU byte streams
 * field by field, so each case can change one header value or append stray bytes. Vorbis results
 * are checked against what stb_vorbis decodes from the same fixture files. Each refusal case is
 * checked for its exact error kind and message through raised.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orvelt/resources/audio.hpp"
#include "orvelt/support/errors.hpp"
#include "testing/expected_errors.hpp"

#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace orvelt {
namespace {

using namespace std::string_literals;
using testing::raised;

void putUint32BE(std::string& out, uint32_t v) {
    // Writes the most significant byte first. For example, 0x00000018 becomes the bytes 00 00 00
    // 18.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xFF));
}

struct AuFile {
    // The defaults describe a valid file. The six header words take 24 bytes, so a dataOffset of
    // 24 starts the samples right after the header.
    uint32_t magic = 0x2E736E64;
    uint32_t dataOffset = 24;
    uint32_t encoding = 3;
    uint32_t sampleRate = 44100;
    uint32_t channels = 1;
    std::string annotation = {};
    std::vector<int16_t> values = {};
    std::string trailingBytes = {};

    std::string bytes() const {
        std::string out;
        putUint32BE(out, magic);
        putUint32BE(out, dataOffset);
        // The size field is always derived from values, at 2 bytes per value, so it cannot
        // disagree with the samples that are written.
        putUint32BE(out, uint32_t(values.size() * 2));
        putUint32BE(out, encoding);
        putUint32BE(out, sampleRate);
        putUint32BE(out, channels);
        out += annotation;
        for (int16_t v : values) {
            // Each value is written as 16-bit big-endian, so -2 becomes the bytes ff fe.
            out.push_back(char(uint16_t(v) >> 8));
            out.push_back(char(uint16_t(v) & 0xFF));
        }
        return out + trailingBytes;
    }
};

Sound decodeAU(const AuFile& file) {
    ByteStream stream(file.bytes());
    return readAU(stream);
}

struct AuCase {
    const char* what;
    AuFile file;
    SoundData frames;
};

TEST(ReadAU, DecodesFramesFromDataOffset) {
    // A mono value goes into both channels of its frame, while stereo values pair up in order. The
    // annotation case needs dataOffset 32 because the 8-byte annotation follows the 24-byte
    // header. An offset past the end of the data, or having no data at all, gives an empty sound
    // rather than an error.
    const AuCase cases[] = {
        {"mono doubles each value", {.values = {1, -32768}}, {{1, 1}, {-32768, -32768}}},
        {"stereo pairs values",
         {.channels = 2, .values = {1, -2, 32767, -32768}},
         {{1, -2}, {32767, -32768}}},
        {"the annotation stays unread",
         {.dataOffset = 32, .annotation = "comment\0"s, .values = {7, 8}},
         {{7, 7}, {8, 8}}},
        {"an 8-bit encoding is still read as 16-bit", {.encoding = 2, .values = {0x0102}},
         {{0x0102, 0x0102}}},
        {"data offset beyond the end", {.dataOffset = 1000, .values = {1, 2}}, {}},
        {"no data", {}, {}},
    };
    for (const AuCase& c : cases) {
        Sound sound = decodeAU(c.file);
        ASSERT_TRUE(sound) << c.what;
        EXPECT_EQ(*sound, c.frames) << c.what;
    }
}

TEST(ReadAU, ReadSampleTakesOneFrame) {
    // The bytes 12 34 ff fe give a stereo frame of 0x1234 and -2. Read as mono, only the first two
    // bytes are used for both channels, which leaves the position at 2.
    ByteStream stream(std::string("\x12\x34\xff\xfe", 4));
    EXPECT_EQ(readSample(stream, 2), (Sample{0x1234, -2}));
    stream.setPosition(0);
    EXPECT_EQ(readSample(stream, 1), (Sample{0x1234, 0x1234}));
    EXPECT_EQ(stream.position(), 2u);
}

struct AuFailure {
    const char* what;
    std::string bytes;
    std::string kind;
    std::string message;
};

TEST(ReadAU, RefusesWhatItCannotPlay) {
    const std::string rate =
        "Only support sample rate of 44100 Hz but got 22050 Hz, please resample (e.g. ffmpeg "
        "-i <infile> -ar 44100 <outfile>)";
    // Each case changes one thing in an otherwise valid file. The 23-byte prefix is one byte short
    // of the header. The odd trailing byte is half a sample, and three stereo values leave the
    // last frame without its partner; all of these end in the same IOError. A rate of 22050 with 3
    // channels shows that the rate check runs first.
    const AuFailure cases[] = {
        {"wrong magic", AuFile{.magic = 0x2E736E65}.bytes(), "AssertionDefect",
         "audio(48, 10) `header.magicNumber == 0x2E736E64` "},
        {"other rate", AuFile{.sampleRate = 22050}.bytes(), "Exception", rate},
        {"rate is tested before channels", AuFile{.sampleRate = 22050, .channels = 3}.bytes(),
         "Exception", rate},
        {"three channels", AuFile{.channels = 3}.bytes(), "Exception",
         "Only support mono and stereo audio at the moment (1 or 2 channels), but found 3"},
        {"no channels", AuFile{.channels = 0}.bytes(), "Exception",
         "Only support mono and stereo audio at the moment (1 or 2 channels), but found 0"},
        {"short header", AuFile{}.bytes().substr(0, 23), "IOError", "cannot read from stream"},
        {"odd byte", AuFile{.values = {1}, .trailingBytes = "x"}.bytes(), "IOError",
         "cannot read from stream"},
        {"lone last stereo sample", AuFile{.channels = 2, .values = {1, 2, 3}}.bytes(), "IOError",
         "cannot read from stream"},
    };
    for (const AuFailure& c : cases) {
        ByteStream stream(c.bytes);
        EXPECT_EQ(raised([&] { readAU(stream); }), std::string(c.kind) + ": " + c.message) << c.what;
    }
}

std::string fixture(const std::string& name) {
    // A fixture that is missing or unreadable gives an empty string. The check below reports the
    // file by name instead of letting a later decode fail for no clear reason.
    std::ifstream in(std::string(AUDIO_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    EXPECT_FALSE(out.str().empty()) << name;
    return out.str();
}

// What the library itself makes of a file: interleaved samples and the channel count.
std::vector<int16_t> libraryDecode(const std::string& bytes, int& channels) {
    int rate = 0;
    short* output = nullptr;
    // The library allocates output with malloc and returns a count of frames, so the number of
    // interleaved samples is that count times channels.
    int frames = stb_vorbis_decode_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                          int(bytes.size()), &channels, &rate, &output);
    EXPECT_GT(frames, 0);
    std::vector<int16_t> samples(output, output + size_t(frames) * size_t(channels));
    std::free(output);
    return samples;
}

Sound decodeVorbis(const std::string& bytes) {
    ByteStream stream(bytes);
    return readVorbis(stream);
}

TEST(ReadVorbis, KeepsTheLibrarysSamplesAndDoublesMono) {
    for (const auto& [name, channelCount] : {std::pair{"stereo.ogg", 2}, std::pair{"mono.ogg", 1}}) {
        std::string bytes = fixture(name);
        int channels = 0;
        std::vector<int16_t> expected = libraryDecode(bytes, channels);
        ASSERT_EQ(channels, channelCount) << name;
        Sound sound = decodeVorbis(bytes);
        // The sound holds one frame per library frame. A mono file is expanded by giving each
        // sample to both channels of its frame.
        ASSERT_EQ(sound->size() * size_t(channels), expected.size()) << name;
        for (size_t i = 0; i < sound->size(); ++i) {
            Sample frame = channels == 2 ? Sample{expected[2 * i], expected[2 * i + 1]}
                                         : Sample{expected[i], expected[i]};
            ASSERT_EQ((*sound)[i], frame) << name << " frame " << i;
        }
    }
}

TEST(ReadVorbis, ZeroFramesGiveAnEmptySound) {
    for (const char* name : {"empty_mono.ogg", "empty_stereo.ogg"}) {
        Sound sound = decodeVorbis(fixture(name));
        ASSERT_TRUE(sound) << name;
        EXPECT_TRUE(sound->empty()) << name;
    }
}

TEST(ReadVorbis, RefusesWhatItCannotPlay) {
    // A 40-byte prefix of a valid file fails in the same way as bytes that are not Ogg at all,
    // with the library's error code of -1. The rate message here suggests libvorbis, unlike the AU
    // message.
    const std::pair<std::string, std::string> cases[] = {
        {fixture("six_channels.ogg"),
         "Only support mono and stereo audio at the moment (1 or 2 channels), but found 6"},
        {fixture("rate_22050.ogg"),
         "Only support sample rate of 44100 Hz but got 22050 Hz, please resample (e.g. ffmpeg "
         "-i <infile> -acodec libvorbis -ar 44100 <outfile>)"},
        {"RIFF....WAVEfmt not an ogg file at all",
         "Unable to read ogg/vorbis sound file, error code: -1"},
        {fixture("stereo.ogg").substr(0, 40),
         "Unable to read ogg/vorbis sound file, error code: -1"},
    };
    for (const auto& [bytes, message] : cases) {
        EXPECT_EQ(raised([&] { decodeVorbis(bytes); }), "Exception: " + message);
    }
}

TEST(ReadVorbis, RefusesAnEmptyInput) {
    // Both an empty stream and a stream already at its end raise Exception instead of giving an
    // empty sound.
    ByteStream stream("");
    EXPECT_THROW(readVorbis(stream), Exception);
    ByteStream atEnd("OggS");
    atEnd.setPosition(4);
    EXPECT_THROW(readVorbis(atEnd), Exception);
}

}  // namespace
}  // namespace orvelt
