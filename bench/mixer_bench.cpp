// The mixer's cost per buffer for a number of playing sounds (a buffer plays for
// 2048 / 44100 s = 46.4 ms), and decoding the music as a multiple of its playing time.
#include <benchmark/benchmark.h>

#include "orvelt/audio.hpp"
#include "orvelt/resources.hpp"

namespace orvelt {
namespace {

snd_pcm_sframes_t discardWrite(snd_pcm_t*, const void*, snd_pcm_uframes_t count) {
    return snd_pcm_sframes_t(count);
}

void fillOneBuffer(benchmark::State& state) {
    alsa.snd_pcm_writei = discardWrite;
    Mixer m;
    initMixer(m);
    m.buffers.assign(MIXER_BUFFER_COUNT, SoundData(MIXER_BUFFER_FRAMES));
    for (SoundData& b : m.buffers) m.device.buffers.push_back(&b);
    m.sounds.set("tone", std::make_shared<SoundData>(44100, Sample{1200, -900}));
    addTrack(m, "music", 0.8f);
    for (int64_t i = 0; i < state.range(0); ++i)
        play(m, "tone", i % 2 ? "music" : "", false, 0.7f, 0.9f, true);
    for (auto _ : state) updateSoundBuffer(m);
    double seconds = double(MIXER_BUFFER_FRAMES) / AUDIO_SAMPLE_RATE;
    state.counters["share_of_46ms"] = benchmark::Counter(
        seconds * double(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(fillOneBuffer)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

void decodeMusic(benchmark::State& state) {
    selectDefaultMod();
    size_t frames = 0;
    for (auto _ : state) {
        Sound music = loadAudio("music.ogg");
        frames = music->size();
        benchmark::DoNotOptimize(music);
    }
    state.counters["times_real_time"] = benchmark::Counter(
        double(frames) / AUDIO_SAMPLE_RATE * double(state.iterations()),
        benchmark::Counter::kIsRate);
}
BENCHMARK(decodeMusic)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvelt
