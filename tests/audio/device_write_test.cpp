/*
 * Checks writeSoundData through the global alsa function table. SetUp saves that table, points
 * snd_pcm_writei and snd_pcm_recover at lambdas that log into the file-level WriteLog, and gives
 * the device four buffers. TearDown restores the table. Each test sets writeResult or
 * recoverResult first to steer the outcome.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "orvelt/platform/audio.hpp"
#include "orvelt/support/errors.hpp"
#include "testing/expected_errors.hpp"

namespace orvelt {
namespace {

using testing::raised;

// Global because the replacement lambdas capture nothing. SetUp resets it, so no test sees
// another's calls.
struct WriteLog {
    std::vector<const void*> frames;
    std::vector<snd_pcm_uframes_t> counts;
    std::vector<int> recovered;
    snd_pcm_sframes_t writeResult = 0;
    int recoverResult = 0;
};
WriteLog log;

class WriteSoundData : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = alsa;
        log = WriteLog{};
        alsa.snd_pcm_writei = [](snd_pcm_t*, const void* frames, snd_pcm_uframes_t count) {
            log.frames.push_back(frames);
            log.counts.push_back(count);
            // A negative writeResult is passed back as the error; otherwise every requested frame
            // counts as written.
            return log.writeResult < 0 ? log.writeResult : snd_pcm_sframes_t(count);
        };
        alsa.snd_pcm_recover = [](snd_pcm_t*, int error, int silent) {
            // The code under test must never ask recover to be silent.
            EXPECT_EQ(silent, 0);
            log.recovered.push_back(error);
            return log.recoverResult;
        };
        for (size_t i = 0; i < 4; ++i) {
            // Buffer i holds 10 + i frames, so a logged count shows which buffer went out; for
            // example 13 means index 3.
            buffers_[i] = SoundData(10 + i);
            device_.buffers.push_back(&buffers_[i]);
        }
    }
    void TearDown() override { alsa = saved_; }

    SoundData buffers_[4];
    SoundDevice device_;
    AlsaFunctions saved_;
};

TEST_F(WriteSoundData, WritesTheIndexedBufferWhole) {
    writeSoundData(device_, 3);
    ASSERT_EQ(log.frames.size(), 1u);
    EXPECT_EQ(log.frames[0], buffers_[3].data());
    EXPECT_EQ(log.counts[0], 13u);
    EXPECT_TRUE(log.recovered.empty());
    // Index 4 is one past the last of the four buffers.
    EXPECT_THROW(writeSoundData(device_, 4), IndexDefect);
}

TEST_F(WriteSoundData, RecoveredFailureDropsTheBuffer) {
    log.writeResult = -EPIPE;
    // recoverResult stays 0, so the -EPIPE is absorbed. Only one write is logged, so the dropped
    // buffer is not retried.
    EXPECT_NO_THROW(writeSoundData(device_, 1));
    EXPECT_EQ(log.frames.size(), 1u);
    EXPECT_EQ(log.recovered, std::vector<int>{-EPIPE});
}

TEST_F(WriteSoundData, UnrecoverableFailureRaisesTheRecoverError) {
    log.writeResult = -EBADFD;
    log.recoverResult = -EBADFD;
    // When recover fails as well, the raised message names the recover call, and its number is the
    // recover call's result.
    EXPECT_EQ(raised([&] { writeSoundData(device_, 0); }),
              "Exception: Alsa error: snd_pcm_recover(soundDevice.handle, cint(ret), 0) returned -77");
}

}  // namespace
}  // namespace orvelt
