/*
 * Tests the mixer thread and the ALSA-based sound device. SetUp points AUDIO_CAPTURE at a WAV file
 * in a temporary folder, loads the ALSA function table alsa and keeps a copy, so that a test can
 * replace single entries and TearDown can restore them. Tests that start the mixer thread run in a
 * child process through runInChild, because that thread runs until its process ends. Those tests
 * then judge the child's exit status, its standard error and the captured file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "orvelt/audio.hpp"
#include "orvelt/platform/audio.hpp"
#include "orvelt/support/errors.hpp"
#include "testing/expected_errors.hpp"
#include "testing/temporary_folder.hpp"

namespace orvelt {
namespace {

using testing::ChildResult;
using testing::fileSize;
using testing::runInChild;
using testing::TemporaryFolder;
using testing::raised;

// This is the size in bytes of one mixer buffer, and the tests use it to measure how far the
// capture file has grown.
constexpr size_t BUFFER_BYTES = MIXER_BUFFER_FRAMES * sizeof(Sample);

struct Wav {
    int channels = 0;
    int rate = 0;
    int bits = 0;
    SoundData frames;
};

// The capture device's file. Its length fields are only final once the device is closed,
// and the mixer never closes it, so the samples run to the end of the file.
Wav readWav(const std::string& path) {
    std::string bytes = testing::readFile(path);
    Wav wav;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        ADD_FAILURE() << "not a WAV file: " << path << " (" << bytes.size() << " bytes)";
        return wav;
    }
    // WAV fields are little-endian. u32 joins two u16 values, the low half first.
    auto u16 = [&](size_t at) { return int(uint8_t(bytes[at])) | int(uint8_t(bytes[at + 1])) << 8; };
    auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    // Chunks start after the 12-byte RIFF/WAVE header. Each chunk is an id, a size and its body;
    // chunks other than "fmt " and "data" are skipped by 8 plus their size.
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::string id = bytes.substr(at, 4);
        uint32_t size = u32(at + 4);
        if (id == "fmt ") {
            // In the fmt body, channels is at byte 2, rate at byte 4 and bits per sample at byte
            // 14. Adding the 8-byte chunk header gives the offsets 10, 12 and 22.
            wav.channels = u16(at + 10);
            wav.rate = int(u32(at + 12));
            wav.bits = u16(at + 22);
        } else if (id == "data") {
            size_t begin = at + 8;
            // The data chunk's size field is not used, and whole frames are counted up to the end
            // of the file. A trailing partial frame is dropped.
            size_t count = (bytes.size() - begin) / sizeof(Sample);
            wav.frames.resize(count);
            std::memcpy(wav.frames.data(), bytes.data() + begin, count * sizeof(Sample));
            break;
        }
        at += 8 + size;
    }
    return wav;
}

void waitUntil(const std::function<bool()>& done, const char* what) {
    // The loop waits at most about 20 s, at 20000 tries of 1 ms each. On timeout it exits with
    // status 3 and a message on standard error, which the parent sees in the ChildResult.
    for (int i = 0; i < 20000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!done()) {
        std::fprintf(stderr, "timed out waiting until %s\n", what);
        ::_exit(3);
    }
}

class SoundDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("AUDIO_CAPTURE", capture_.c_str(), 1);
        loadAlsa();
        saved_ = alsa;
    }
    void TearDown() override { alsa = saved_; }

    TemporaryFolder folder_{"sound-device"};
    std::string capture_ = (folder_ / "capture.wav").string();
    AlsaFunctions saved_;
};

TEST_F(SoundDeviceTest, MixerPlaysThroughTheDevice) {
    const size_t n = 3000;
    // Left 1001, 1009, ...; right the negation; scaled by 0.25 and 0.125 below.
    auto left = [](size_t i) { return int(1001 + 8 * i); };
    ChildResult child = runInChild([&] {
        allocateMixer();
        startMixerThread();
        pthread_attr_t attributes;
        size_t stackSize = 0;
        pthread_getattr_np(audiothread, &attributes);
        pthread_attr_getstacksize(&attributes, &stackSize);
        pthread_attr_destroy(&attributes);
        // A wrong stack size ends the child with status 4 and prints the size it found.
        if (stackSize != MIXER_THREAD_STACK_SIZE) {
            std::fprintf(stderr, "stack of %zu bytes\n", stackSize);
            ::_exit(4);
        }
        Sound ramp = std::make_shared<SoundData>();
        for (size_t i = 0; i < n; ++i) ramp->push_back({int16_t(left(i)), int16_t(-left(i))});
        mixer->sounds.set("ramp", ramp);
        addTrack(*mixer, "fx", 0.5f);
        setLevel(*mixer, 0.5f);
        // Let the thread write some silence first.
        waitUntil([&] { return fileSize(capture_) > 3 * BUFFER_BYTES; }, "the device plays");
        play(*mixer, "ramp", "fx", false, 1.0f, 0.5f, false);
        waitUntil(
            [] {
                std::lock_guard guard(mixer->lock);
                return mixer->tracks["fx"].playing.empty();
            },
            "the sound has played");
        size_t after = fileSize(capture_);
        // Six more buffers after the sound ends make sure the whole ramp and some silence after it
        // have reached the file.
        waitUntil([&] { return fileSize(capture_) > after + 6 * BUFFER_BYTES; }, "it is written");
    });
    ASSERT_EQ(child.exitStatus, 0) << child.standardError;
    EXPECT_EQ(child.standardError, "");

    Wav wav = readWav(capture_);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_EQ(wav.bits, 16);
    size_t start = 0;
    while (start < wav.frames.size() && wav.frames[start] == Sample{0, 0}) ++start;
    ASSERT_GE(start, 3 * MIXER_BUFFER_FRAMES) << "the sound started before it was played";
    ASSERT_GE(wav.frames.size(), start + n + MIXER_BUFFER_FRAMES);
    for (size_t i = 0; i < n; ++i) {
        // Integer division truncates toward zero, as the mixer does.
        Sample expected{int16_t(left(i) / 4), int16_t(-left(i) / 8)};
        ASSERT_EQ(wav.frames[start + i], expected) << "frame " << i;
    }
    for (size_t i = start + n; i < wav.frames.size(); ++i)
        ASSERT_EQ(wav.frames[i], (Sample{0, 0})) << "frame " << i << " after the end";
}

TEST_F(SoundDeviceTest, RefusedFormatEndsTheProcessWithTheAlsaError) {
    ChildResult child = runInChild([] {
        // This runs inside the child, so the replacement affects only the mixer thread's device
        // opening there.
        alsa.snd_pcm_hw_params_set_format = [](snd_pcm_t*, snd_pcm_hw_params_t*,
                                               snd_pcm_format_t) { return -EINVAL; };
        allocateMixer();
        startMixerThread();
        // The sleep gives the mixer thread time to raise. The unhandled error should end the child
        // with status 1 before the sleep ends, whereas returning from the body would give status
        // 0.
        std::this_thread::sleep_for(std::chrono::seconds(20));
    });
    EXPECT_EQ(child.exitStatus, 1);
    std::string message =
        "\nException: Alsa error: snd_pcm_hw_params_set_format(result.handle, hw_params, "
        "SND_PCM_FORMAT_S16_LE) returned -22\n";
    // The report starts with the raise location and ends with the exception kind and message. Only
    // the two ends are compared, because the part between them is not fixed by the test.
    EXPECT_EQ(child.standardError.rfind("Unhandled error raised at audio.cpp:", 0), 0u)
        << child.standardError;
    ASSERT_GE(child.standardError.size(), message.size());
    EXPECT_EQ(child.standardError.substr(child.standardError.size() - message.size()), message);
}

// The replacement below is assigned to a function pointer, so it cannot capture anything. Its call
// count and the real writer are kept in these globals instead.
std::atomic<int> writeCalls{0};
decltype(&::snd_pcm_writei) realWrite = nullptr;

TEST_F(SoundDeviceTest, UnderrunIsRecoveredWithoutAnError) {
    ChildResult child = runInChild([&] {
        realWrite = alsa.snd_pcm_writei;
        alsa.snd_pcm_writei = [](snd_pcm_t* pcm, const void* frames, snd_pcm_uframes_t count) {
            // Only the first write reports an underrun (-EPIPE). Every later call goes to the real
            // function, so the capture file keeps growing once the device has recovered.
            if (writeCalls++ == 0) return snd_pcm_sframes_t(-EPIPE);
            return realWrite(pcm, frames, count);
        };
        allocateMixer();
        startMixerThread();
        waitUntil([&] { return fileSize(capture_) > 8 * BUFFER_BYTES; }, "writing goes on");
    });
    EXPECT_EQ(child.exitStatus, 0) << child.standardError;
    // The library itself may note the underrun on standard error; nothing is raised.
    EXPECT_EQ(child.standardError.find("Unhandled error"), std::string::npos)
        << child.standardError;
}

using OpenFault = void (*)();

struct OpenCase {
    OpenFault fault;
    std::string message;
};

TEST_F(SoundDeviceTest, EachFailedStepOfOpeningRaisesItsMessage) {
    // Each case makes exactly one step of opening the device fail with its own return code. The
    // expected messages repeat the failing call's text exactly, including its line breaks and
    // indentation.
    const OpenCase cases[] = {
        {[] { alsa.snd_pcm_open = [](snd_pcm_t**, const char*, snd_pcm_stream_t, int) { return -2; }; },
         "Alsa error: snd_pcm_open(addr result.handle, \"default\", SND_PCM_STREAM_PLAYBACK,\n"
         "             SND_PCM_BLOCK) returned -2"},
        {[] { alsa.snd_pcm_hw_params_malloc = [](snd_pcm_hw_params_t**) { return -12; }; },
         "Alsa error: snd_pcm_hw_params_malloc(addr hw_params) returned -12"},
        {[] { alsa.snd_pcm_hw_params_any = [](snd_pcm_t*, snd_pcm_hw_params_t*) { return -5; }; },
         "Alsa error: snd_pcm_hw_params_any(result.handle, hw_params) returned -5"},
        {[] {
             alsa.snd_pcm_hw_params_set_access = [](snd_pcm_t*, snd_pcm_hw_params_t*,
                                                    snd_pcm_access_t) { return -22; };
         },
         "Alsa error: snd_pcm_hw_params_set_access(result.handle, hw_params,\n"
         "                             SND_PCM_ACCESS_RW_INTERLEAVED) returned -22"},
        {[] {
             alsa.snd_pcm_hw_params_set_format = [](snd_pcm_t*, snd_pcm_hw_params_t*,
                                                    snd_pcm_format_t) { return -22; };
         },
         "Alsa error: snd_pcm_hw_params_set_format(result.handle, hw_params, "
         "SND_PCM_FORMAT_S16_LE) returned -22"},
        {[] {
             alsa.snd_pcm_hw_params_set_rate = [](snd_pcm_t*, snd_pcm_hw_params_t*, unsigned,
                                                  int) { return -22; };
         },
         "Alsa error: snd_pcm_hw_params_set_rate(result.handle, hw_params, sampleRate, 0) "
         "returned -22"},
        {[] {
             alsa.snd_pcm_hw_params_set_channels = [](snd_pcm_t*, snd_pcm_hw_params_t*,
                                                      unsigned) { return -22; };
         },
         "Alsa error: snd_pcm_hw_params_set_channels(result.handle, hw_params, 2) returned -22"},
        {[] {
             alsa.snd_pcm_hw_params_set_buffer_size = [](snd_pcm_t*, snd_pcm_hw_params_t*,
                                                         snd_pcm_uframes_t) { return -22; };
         },
         "Alsa error: snd_pcm_hw_params_set_buffer_size(result.handle, hw_params,\n"
         "                                  snd_pcm_uframes_t(buffers[0][].len)) returned -22"},
        {[] { alsa.snd_pcm_hw_params = [](snd_pcm_t*, snd_pcm_hw_params_t*) { return -16; }; },
         "Alsa error: snd_pcm_hw_params(result.handle, hw_params) returned -16"},
    };
    SoundData buffer(MIXER_BUFFER_FRAMES);
    for (const OpenCase& c : cases) {
        // The table is restored before each case, so only one step fails at a time.
        alsa = saved_;
        c.fault();
        EXPECT_EQ(raised([&] {
                      // No mixer thread is started here, so the error reaches raised in this
                      // process. closeSoundDevice runs only if opening succeeds.
                      SoundDevice device = openSoundDevice(44100, {&buffer});
                      closeSoundDevice(device);
                  }),
                  "Exception: " + c.message);
    }
    // With the table restored, the same call succeeds. The device keeps the given buffer pointer,
    // and one write and a close run without raising.
    alsa = saved_;
    SoundDevice device = openSoundDevice(44100, {&buffer});
    EXPECT_NE(device.handle, nullptr);
    ASSERT_EQ(device.buffers.size(), 1u);
    EXPECT_EQ(device.buffers[0], &buffer);
    writeSoundData(device, 0);
    closeSoundDevice(device);
}

}  // namespace
}  // namespace orvelt
