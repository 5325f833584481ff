// The mixer's cost for one 2048-frame buffer (which plays for 2048 / 44100 s = 46.4 ms),
// for 1, 8 and 32 looping sounds on two tracks, beside a bare loop that applies the same
// rules to plain arrays: the lock taken for each frame, the gains as (master × track) ×
// playback in float32, each scaled sample truncated toward zero, a clip after every
// addition, the playbacks visited in the mixer's own order. The two run interleaved in
// one process and the figures are the minima over all rounds. Every round also checks
// that both produced the same frames, so the baseline cannot drift from the mixer's rules.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "bench/report.hpp"
#include "orvelt/audio.hpp"

namespace {

using namespace orvelt;
using Clock = std::chrono::steady_clock;

// Rounds run for this long at each count of sounds, so that the few sounds, whose buffers
// take the least time, get the most rounds to find their minima in.
constexpr std::chrono::seconds BUDGET{2};

snd_pcm_sframes_t discardWrite(snd_pcm_t*, const void*, snd_pcm_uframes_t count) {
    return snd_pcm_sframes_t(count);
}

// A tone of its own length for every sound, so that the playbacks wrap at different frames.
Sound tone(size_t frames, double hertz) {
    Sound sound = std::make_shared<SoundData>(frames);
    for (size_t i = 0; i < frames; ++i) {
        double phase = 2.0 * M_PI * hertz * double(i) / AUDIO_SAMPLE_RATE;
        (*sound)[i] = {int16_t(9000.0 * std::sin(phase)), int16_t(7000.0 * std::cos(phase))};
    }
    return sound;
}

struct BarePlayback {
    const Sample* frames;
    int64_t length;
    int64_t position;
    bool loop;
    float levelLeft;
    float levelRight;
};

struct BareTrack {
    float level;
    std::vector<BarePlayback> playing;
};

struct BareMixer {
    std::mutex lock;
    float level = 1.0f;
    std::vector<BareTrack> tracks;
    SoundData buffer = SoundData(MIXER_BUFFER_FRAMES);
};

int32_t bareClip(int32_t value) { return std::clamp(value, int32_t(-32768), int32_t(32767)); }

void bareBuffer(BareMixer& m) {
    for (size_t i = 0; i < MIXER_BUFFER_FRAMES; ++i) {
        int32_t left = 0;
        int32_t right = 0;
        std::lock_guard guard(m.lock);
        for (BareTrack& track : m.tracks) {
            const float gain = m.level * track.level;
            for (size_t k = 0; k < track.playing.size();) {
                BarePlayback& p = track.playing[k];
                if (p.position >= 0 && p.position < p.length) {
                    const Sample s = p.frames[p.position];
                    left = bareClip(left + int32_t(double(s[0]) * double(gain * p.levelLeft)));
                    right = bareClip(right + int32_t(double(s[1]) * double(gain * p.levelRight)));
                }
                if (++p.position >= p.length) {
                    if (p.loop) {
                        p.position = 0;
                    } else {
                        track.playing.erase(track.playing.begin() + ptrdiff_t(k));
                        continue;
                    }
                }
                ++k;
            }
        }
        m.buffer[i] = {int16_t(left), int16_t(right)};
    }
}

struct Figures {
    double project;  // µs per buffer, minimum over the rounds
    double bare;
};

Figures measure(int sounds) {
    Mixer m;
    initMixer(m);
    m.buffers.assign(MIXER_BUFFER_COUNT, SoundData(MIXER_BUFFER_FRAMES));
    for (SoundData& b : m.buffers) m.device.buffers.push_back(&b);
    addTrack(m, "music", 0.8f);
    setLevel(m, 0.9f);
    for (int i = 0; i < sounds; ++i) {
        std::string name = "tone" + std::to_string(i);
        m.sounds.set(name, tone(20000 + 997 * size_t(i), 220.0 + 35.0 * i));
        play(m, name, i % 2 ? "music" : "", false, 0.7f, 0.9f - 0.01f * float(i), true);
    }

    // The same playbacks in the order the mixer visits them.
    BareMixer bare;
    bare.level = m.level;
    for (auto& trackEntry : m.tracks) {
        BareTrack track{trackEntry.value.level, {}};
        for (auto& entry : trackEntry.value.playing) {
            const Playback& p = entry.value;
            track.playing.push_back({p.sound->data(), int64_t(p.sound->size()), p.position,
                                     p.loop, p.levelLeft, p.levelRight});
        }
        bare.tracks.push_back(std::move(track));
    }

    Clock::duration bestProject = Clock::duration::max();
    Clock::duration bestBare = Clock::duration::max();
    const Clock::time_point until = Clock::now() + BUDGET;
    for (int round = 0; Clock::now() < until; ++round) {
        const size_t filled = m.currentBuffer;
        // Alternating which one goes first evens out what the other leaves in the caches.
        for (int turn = 0; turn < 2; ++turn) {
            auto start = Clock::now();
            if ((round + turn) % 2 == 0) {
                updateSoundBuffer(m);
                bestProject = std::min(bestProject, Clock::now() - start);
            } else {
                bareBuffer(bare);
                bestBare = std::min(bestBare, Clock::now() - start);
            }
        }
        if (m.buffers[filled] != bare.buffer) {
            std::fprintf(stderr, "mixer and bare loop differ in round %d with %d sounds\n", round,
                         sounds);
            std::exit(1);
        }
    }
    auto micros = [](Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count();
    };
    return {micros(bestProject), micros(bestBare)};
}

}  // namespace

int main() {
    alsa.snd_pcm_writei = discardWrite;
    const double playMicros = 1e6 * double(MIXER_BUFFER_FRAMES) / AUDIO_SAMPLE_RATE;
    Figures thirtyTwo{};
    for (int sounds : {1, 8, 32}) {
        Figures f = measure(sounds);
        std::string figure =
            "mixer " + std::to_string(sounds) + (sounds == 1 ? " sound" : " sounds");
        bench::printRow(figure, f.project, f.bare, "µs");
        if (sounds == 32) thirtyTwo = f;
    }
    bench::printRow("mixer 32 sounds share of play time", 100.0 * thirtyTwo.project / playMicros,
                    100.0 * thirtyTwo.bare / playMicros, "%");
}
