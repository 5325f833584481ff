/*
 * Tests the mixer by driving updateSoundBuffer with snd_pcm_writei redirected to recordWrite.
 * Every buffer the mixer hands over is copied into `written`, and render() joins consecutive
 * buffers into one SoundData. The fixture saves and restores the global alsa table. reset()
 * rebuilds the mixer with MIXER_BUFFER_COUNT zeroed buffers and gives the device a pointer to each
 * of them, so m.buffers must not reallocate after reset. The tests cover gain arithmetic and
 * clipping, one-shot and looping playbacks, buffer rotation, play ids and stopping, and input
 * assertions. A seeded random run is also compared against a reference mix that walks the track
 * and playback tables directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "orvelt/audio.hpp"
#include "orvelt/resources.hpp"
#include "orvelt/support/errors.hpp"
#include "testing/expected_errors.hpp"

namespace orvelt {
namespace {

using testing::raised;

// Every buffer the mixer writes, in order; stands in for the device.
std::vector<SoundData> written;

// Reads the frames as Sample values and reports all count frames as taken, so the mixer never sees
// a short write.
snd_pcm_sframes_t recordWrite(snd_pcm_t*, const void* frames, snd_pcm_uframes_t count) {
    const Sample* first = static_cast<const Sample*>(frames);
    // Copies the frames, because the same mixer buffer is filled again a few calls later.
    written.emplace_back(first, first + count);
    return snd_pcm_sframes_t(count);
}

Sound constantSound(size_t frames, Sample value) {
    return std::make_shared<SoundData>(frames, value);
}

// Frame i is (i + 1, -(i + 1)), so a frame tells which position it came from.
Sound rampSound(size_t frames) {
    Sound sound = std::make_shared<SoundData>();
    for (size_t i = 0; i < frames; ++i) sound->push_back({int16_t(i + 1), int16_t(-int(i + 1))});
    return sound;
}

// A fresh mixer with its four buffers and a device that records what it is given.
class MixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = alsa;
        alsa.snd_pcm_writei = recordWrite;
        reset();
    }
    void TearDown() override { alsa = saved_; }

    void reset() {
        written.clear();
        initMixer(m);
        m.buffers.assign(MIXER_BUFFER_COUNT, SoundData(MIXER_BUFFER_FRAMES));
        // The pointers are taken after assign has settled the buffers' storage, in buffer order.
        for (SoundData& b : m.buffers) m.device.buffers.push_back(&b);
    }

    // The next `buffers` buffers the mixer writes, end to end.
    SoundData render(size_t buffers = 1) {
        SoundData out;
        for (size_t i = 0; i < buffers; ++i) {
            updateSoundBuffer(m);
            // Only the latest write is taken, so each updateSoundBuffer call must write exactly
            // one buffer.
            out.insert(out.end(), written.back().begin(), written.back().end());
        }
        return out;
    }

    Mixer m;

private:
    AlsaFunctions saved_;
};

// One input sample passed through the master, track and per-side playback levels, with the output
// frame expected.
struct LevelCase {
    Sample sample;
    float master, track, left, right;
    Sample expected;
};

TEST_F(MixerTest, LevelsScaleAndTruncateTowardZero) {
    // Products truncate toward zero rather than flooring. For example, -1 * 0.5 = -0.5 gives 0,
    // and -1001 * 0.5 = -500.5 gives -500. Master 0.5 times track 0.5 makes 0.25, so 1000 becomes
    // 250.
    const LevelCase cases[] = {
        {{1000, 1000}, 1, 1, 1, 1, {1000, 1000}},
        {{1000, 1000}, 1, 1, 0.5, 0.5, {500, 500}},
        {{-1, -1}, 1, 1, 0.5, 0.5, {0, 0}},
        {{-1001, 1001}, 1, 1, 0.5, 0.5, {-500, 500}},
        {{1000, 1000}, 1, 1, 1, 0.25, {1000, 250}},
        {{1000, -1000}, 0.5, 0.5, 1, 1, {250, -250}},
        {{-32768, 32767}, 1, 1, 1, 1, {-32768, 32767}},
        {{1000, 1000}, 1, 0, 1, 1, {0, 0}},
    };
    int row = 0;
    for (const LevelCase& c : cases) {
        // Each row starts from a fresh mixer, so its own track name and sound "s" cannot collide
        // with an earlier row's.
        reset();
        // Not "t" + std::to_string(row), in which GCC 12 sees a false overlapping copy.
        std::string track = "t";
        track += std::to_string(row++);
        m.sounds.set("s", constantSound(10, c.sample));
        addTrack(m, track, c.track);
        setLevel(m, c.master);
        // The first frame of the first buffer carries the result, because the sound is 10 frames
        // of the same sample.
        play(m, "s", track, false, c.left, c.right, false);
        SoundData out = render();
        EXPECT_EQ(out[0], c.expected) << "row " << row;
    }
}

TEST_F(MixerTest, ClipsAfterEveryAddition) {
    const int16_t s = 30000;
    m.sounds.set("up", constantSound(4, {s, s}));
    m.sounds.set("down", constantSound(4, {int16_t(-s), int16_t(-s)}));
    // This overload takes one level for both sides.
    for (int i = 0; i < 3; ++i) play(m, "up", "", false, 1.0f, false);
    // Whatever the table's order, make the negative sound the one visited last.
    Playback* last = nullptr;
    // The loop leaves `last` at the final entry in iteration order. Swapping that entry's sound
    // makes it the subtraction.
    for (auto& entry : m.tracks[""].playing) last = &entry.value;
    last->sound = m.sounds["down"];

    SoundData out = render();
    // Two ups give 60000, which clips to 32767, and the down then gives 2767. Clipping only at the
    // end would give 30000.
    EXPECT_EQ(out[0], (Sample{32767 - s, 32767 - s}));
    // The sounds are 4 frames long, so frame 4 is already silence.
    EXPECT_EQ(out[4], (Sample{0, 0}));
    // mix saturates each side separately.
    EXPECT_EQ(mix({32767, -32768}, {1, -1}), (Sample{32767, -32768}));
    EXPECT_EQ(clip(70000), 32767);
    EXPECT_EQ(clip(-70000), -32768);
}

TEST_F(MixerTest, NonLoopingSoundPlaysExactlyOnce) {
    const size_t n = 3000;
    m.sounds.set("ramp", rampSound(n));
    play(m, "ramp", "", false, 1.0f, false);
    SoundData out = render(2);
    for (size_t i = 0; i < out.size(); ++i) {
        // Output frame i must be ramp frame i, holding i + 1, with nothing dropped or repeated;
        // after the ramp comes silence.
        Sample expected = i < n ? Sample{int16_t(i + 1), int16_t(-int(i + 1))} : Sample{0, 0};
        ASSERT_EQ(out[i], expected) << "frame " << i;
    }
    // A one-shot playback that has finished is removed from its track.
    EXPECT_TRUE(m.tracks[""].playing.empty());
}

TEST_F(MixerTest, LoopingSoundRestartsWithoutAGap) {
    const size_t n = 1500;
    m.sounds.set("ramp", rampSound(n));
    play(m, "ramp", "", false, 1.0f, true);
    SoundData out = render(3);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i][0], int16_t(i % n + 1)) << "frame " << i;
    EXPECT_EQ(m.tracks[""].playing.len(), 1u);
}

TEST_F(MixerTest, SoundWithoutFrames) {
    m.sounds.set("empty", std::make_shared<SoundData>());
    play(m, "empty", "", false, 1.0f, false);
    play(m, "empty", "", false, 1.0f, true);
    SoundData out = render();
    // Both playbacks read as silence. The one-shot ends on its first visit, while the looping one
    // wraps from 0 back to 0 and is kept.
    EXPECT_EQ(out, SoundData(MIXER_BUFFER_FRAMES));
    ASSERT_EQ(m.tracks[""].playing.len(), 1u);
    EXPECT_TRUE(m.tracks[""].playing.begin()->value.loop);
}

TEST_F(MixerTest, MasterLevelZeroSilencesWhilePlaybacksAdvance) {
    m.sounds.set("ramp", rampSound(3 * MIXER_BUFFER_FRAMES));
    play(m, "ramp", "", false, 1.0f, false);
    render();
    setLevel(m, 0.0f);
    EXPECT_EQ(render(), SoundData(MIXER_BUFFER_FRAMES));
    setLevel(m, 1.0f);
    SoundData third = render();
    // The second buffer was consumed at level 0, so the third buffer begins at ramp frame 2F + 1
    // and ends at 3F.
    EXPECT_EQ(third.front()[0], int16_t(2 * MIXER_BUFFER_FRAMES + 1));
    EXPECT_EQ(third.back()[0], int16_t(3 * MIXER_BUFFER_FRAMES));
}

TEST_F(MixerTest, BuffersRotateThroughAllFour) {
    std::vector<const void*> targets;
    for (int i = 0; i < 5; ++i) {
        // Records which buffer each call is about to fill, before the call advances currentBuffer.
        targets.push_back(m.buffers[m.currentBuffer].data());
        updateSoundBuffer(m);
    }
    EXPECT_EQ(targets[0], m.buffers[0].data());
    EXPECT_EQ(targets[3], m.buffers[3].data());
    EXPECT_EQ(targets[4], m.buffers[0].data());
    // Five calls around four buffers leave the index at 5 mod 4 = 1.
    EXPECT_EQ(m.currentBuffer, 1u);
}

TEST_F(MixerTest, PlayIdsAndStoppingOtherSounds) {
    m.sounds.set("s", constantSound(100, {1, 1}));
    addTrack(m, "fx", 1.0f);
    // Ids come from one counter shared by all tracks.
    EXPECT_EQ(play(m, "s", "", false, 1.0f, true), 0u);
    EXPECT_EQ(play(m, "s", "fx", false, 1.0f, true), 1u);
    // This overload takes separate left and right levels.
    EXPECT_EQ(play(m, "s", "fx", false, 0.5f, 0.25f, true), 2u);
    EXPECT_EQ(play(m, "s", "fx", false, 1.0f, true), 3u);
    EXPECT_EQ(m.tracks["fx"].playing.len(), 3u);

    // stopOthers clears the other playbacks on "fx" only; the looping playback on the default
    // track is kept.
    EXPECT_EQ(play(m, "s", "fx", true, 1.0f, false), 4u);
    ASSERT_EQ(m.tracks["fx"].playing.len(), 1u);
    EXPECT_TRUE(m.tracks["fx"].playing.contains(4));
    EXPECT_EQ(m.tracks[""].playing.len(), 1u);

    // stop empties a track but keeps the track and its level. Stopping it again when it is empty
    // is harmless.
    stop(m, "fx");
    EXPECT_TRUE(m.tracks["fx"].playing.empty());
    EXPECT_NO_THROW(stop(m, "fx"));
    EXPECT_EQ(m.tracks[""].playing.len(), 1u);
    EXPECT_EQ(float(m.tracks["fx"].level), 1.0f);
    // Ids continue after a stop; the counter is not reset.
    EXPECT_EQ(play(m, "s", "fx", false, 1.0f, false), 5u);
}

// The next buffer as a walk over the tables themselves gives it, on a copy of the state:
// each table in its storage order, ended playbacks removed after their track's visit.
SoundData mixByWalkingTheTables(const Mixer& m) {
    // Works on a copy so the mixer's positions are untouched. The copied playbacks still share
    // their sound data.
    auto tracks = m.tracks;
    SoundData out;
    for (size_t i = 0; i < MIXER_BUFFER_FRAMES; ++i) {
        int64_t left = 0;
        int64_t right = 0;
        for (auto& track : tracks) {
            std::vector<uint64_t> ended;
            for (auto& entry : track.value.playing) {
                Playback& p = entry.value;
                const int64_t length = int64_t(p.sound->size());
                if (p.position < length) {
                    // The gain is computed in float and the product in double, then truncated.
                    // Clipping is applied to the running sum after each addition, which is the
                    // arithmetic the mixer must match exactly.
                    const float gain = float(m.level) * float(track.value.level);
                    const Sample s = (*p.sound)[size_t(p.position)];
                    const float gainLeft = gain * float(p.levelLeft);
                    const float gainRight = gain * float(p.levelRight);
                    left = clip(left + int64_t(std::trunc(double(s[0]) * double(gainLeft))));
                    right = clip(right + int64_t(std::trunc(double(s[1]) * double(gainRight))));
                }
                // Every visited playback advances, even when silent. A looping one at the end
                // wraps to 0, and a one-shot is marked for removal.
                if (++p.position >= length) {
                    if (p.loop)
                        p.position = 0;
                    else
                        ended.push_back(entry.key);
                }
            }
            // Erased after the walk over this track, so the loop over `playing` is not disturbed.
            // They are still erased before the next frame.
            for (uint64_t id : ended) track.value.playing.erase(id);
        }
        // The narrowing is lossless because clip keeps both sums in int16 range.
        out.push_back({int16_t(left), int16_t(right)});
    }
    return out;
}

template <class Table>
void expectListInTableOrder(Table& table, const std::string& what) {
    // The test passes when entries() lists the same entries, in the same order, as iterating the
    // table.
    std::vector<typename Table::Entry*> walked;
    for (auto& entry : table) walked.push_back(&entry);
    EXPECT_EQ(table.entries(), walked) << what;
}

// Plays, stops, ends, replays into freed slots, growth of the playback and track tables:
// through all of it the mixer visits exactly the tables' entries in their storage order.
// The samples are loud enough that the partial sums clip, so the order shows in the output.
TEST_F(MixerTest, VisitsTheTablesInStorageOrderThroughPlaysStopsAndEnds) {
    const int16_t values[] = {31000, -29000, 23000, -17000, 27000, -31000, 12000, -8000};
    for (int i = 0; i < 8; ++i) {
        SoundData frames;
        // Lengths run from 300 to 5200 frames, so playbacks end at different points inside
        // buffers. The f % 7 term keeps neighbouring left samples distinct.
        for (size_t f = 0; f < 300 + 700 * size_t(i); ++f)
            frames.push_back({int16_t(values[i] - int(f % 7)), int16_t(-values[(i + 3) % 8])});
        m.sounds.set("s" + std::to_string(i), std::make_shared<SoundData>(std::move(frames)));
    }
    std::vector<std::string> trackNames{""};
    const float levels[] = {1.0f, 0.75f, 0.5f, 0.3f};
    uint32_t seed = 12345;
    // A fixed-seed linear congruential generator makes the run repeatable; the top 24 bits of the
    // state are used.
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    size_t mostPlaying = 0;
    for (int step = 0; step < 400; ++step) {
        // Of the 32 values: 0 to 21 play, 22 stops, 23 to 25 add a track, 26 sets the master
        // level, and 27 to 31 compare a buffer.
        const uint32_t op = next(32);
        // Half of the calls go to the default track, so that its table grows.
        const std::string& track =
            next(2) ? trackNames[0] : trackNames[next(uint32_t(trackNames.size()))];
        if (op < 22) {
            // stopOthers is set with odds 1 in 40, and looping is set half the time.
            play(m, "s" + std::to_string(next(8)), track, next(40) == 0, levels[next(4)],
                 levels[next(4)], next(2) == 0);
        } else if (op == 22) {
            stop(m, track);
        } else if (op < 26) {
            // Named after the step, so no name repeats and addTrack's duplicate assertion never
            // fires.
            trackNames.push_back("t" + std::to_string(step));
            addTrack(m, trackNames.back(), levels[next(4)]);
        } else if (op == 26) {
            setLevel(m, levels[next(4)]);
        } else {
            // The expected buffer must be computed before render, because render advances the
            // mixer's positions.
            SoundData expected = mixByWalkingTheTables(m);
            ASSERT_EQ(render(), expected) << "step " << step;
        }
        expectListInTableOrder(m.tracks, "tracks, step " + std::to_string(step));
        for (auto& t : m.tracks) {
            expectListInTableOrder(t.value.playing,
                                   "track " + t.key + ", step " + std::to_string(step));
            mostPlaying = std::max(mostPlaying, t.value.playing.len());
        }
    }
    // Both kinds of table have grown past their first 32 slots on the way.
    EXPECT_GT(m.tracks.len(), 21u);
    // mostPlaying records the peak size over the run, since stops and ends shrink the tables
    // again.
    EXPECT_GT(mostPlaying, 21u);
}

TEST_F(MixerTest, FreshStateHasTheDefaultTrack) {
    Mixer fresh;
    initMixer(fresh);
    ASSERT_EQ(fresh.tracks.len(), 1u);
    EXPECT_EQ(float(fresh.tracks[""].level), 1.0f);
    EXPECT_EQ(float(fresh.level), 1.0f);
    EXPECT_TRUE(fresh.sounds.empty());
    EXPECT_TRUE(fresh.buffers.empty());
    EXPECT_EQ(fresh.playbackCounter, 0u);
}

TEST_F(MixerTest, MisuseFailsItsAssertions) {
    selectDefaultMod();
    // A real bundled file is loaded, so the duplicate-load case below reaches the name assertion.
    loadSound(m, "hit", "bullet_impact_1.ogg");
    addTrack(m, "fx", 0.5f);
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { loadSound(m, "hit", "bullet_impact_2.ogg"); },
         "audio(57, 3) `not (name in mixer.sounds)` "},
        {[&] { addTrack(m, "fx", 1.0f); }, "audio(69, 3) `not (name in mixer.tracks)` "},
        {[&] { play(m, "hit", "nosuch", false, 1.0f, false); },
         "audio(74, 10) `track in mixer.tracks` "},
        {[&] { play(m, "miss", "fx", false, 1.0f, false); },
         "audio(75, 10) `soundName in mixer.sounds` miss not loaded"},
        {[&] { stop(m, "nosuch"); }, "audio(126, 10) `track in mixer.tracks` "},
    };
    // Each message carries the assertion's position and text; the play case adds the missing
    // sound's name.
    for (const auto& [call, message] : cases) EXPECT_EQ(raised(call), "AssertionDefect: " + message);
    // The failing plays assert before an id is taken, and no play succeeded, so the counter is
    // unchanged.
    EXPECT_EQ(m.playbackCounter, 0u);
}

TEST(Level, RefusesValuesOutsideZeroToOne) {
    EXPECT_EQ(float(audio::Level(0.0f)), 0.0f);
    EXPECT_EQ(float(audio::Level(1.0f)), 1.0f);
    // Both ends of 0 to 1 are allowed. NaN fails the range check too.
    for (float bad : {-0.01f, 1.01f, NAN, INFINITY}) {
        EXPECT_THROW(audio::Level{bad}, RangeDefect) << bad;
    }
    EXPECT_EQ(raised([] { audio::Level(1.5f); }), "RangeDefect: level 1.5 not in 0.0 .. 1.0");
    Mixer m;
    initMixer(m);
    EXPECT_THROW(setLevel(m, 2.0f), RangeDefect);
    // A refused setLevel leaves the previous level in place.
    EXPECT_EQ(float(m.level), 1.0f);
}

}  // namespace
}  // namespace orvelt
