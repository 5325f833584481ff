#include "orvelt/audio.hpp"

#include "orvelt/resources.hpp"
#include "orvelt/support/errors.hpp"
#include "orvelt/support/logging.hpp"
#include "orvelt/support/report.hpp"
#include "orvelt/support/textform.hpp"

namespace orvelt {

namespace audio {

Level::Level(float value) : value_(value) {
    if (!(value >= 0.0f && value <= 1.0f))
        throw RangeDefect("level " + floatToString(value) + " not in 0.0 .. 1.0");
}

}  // namespace audio

Mixer* mixer = nullptr;
pthread_t audiothread;

void allocateMixer() { mixer = new Mixer(); }

void initMixer(Mixer& m) {
    m.playbackCounter = 0;
    m.tracks.clear();
    m.tracks.set("", Track{{}, 1.0f});
    m.sounds.clear();
    m.level = 1.0f;
    m.device = SoundDevice{};
    m.buffers.clear();
    m.currentBuffer = 0;
}

int16_t clip(int64_t value) {
    if (value > 32767) return 32767;
    if (value < -32768) return -32768;
    return int16_t(value);
}

Sample applyLevel(Sample sample, float levelLeft, float levelRight) {
    // Levels are at most 1, so the product always fits 16 bits, and the conversion
    // truncates toward zero.
    return {int16_t(double(sample[0]) * double(levelLeft)),
            int16_t(double(sample[1]) * double(levelRight))};
}

Sample mix(Sample a, Sample b) {
    return {clip(int64_t(a[0]) + b[0]), clip(int64_t(a[1]) + b[1])};
}

void setupDevice(Mixer& m) {
    m.buffers.assign(MIXER_BUFFER_COUNT, SoundData(MIXER_BUFFER_FRAMES, Sample{0, 0}));
    std::vector<SoundData*> pointers;
    for (SoundData& buffer : m.buffers) pointers.push_back(&buffer);
    m.device = openSoundDevice(AUDIO_SAMPLE_RATE, std::move(pointers));
}

namespace {

// Removes the playbacks that ended at this frame: the ones that do not loop and have been
// advanced past their last frame. Only after the walk, which removing would disturb; a
// track's table is visited once per frame, so removing after the last track instead of
// after each one changes nothing.
void removeEnded(Mixer& m) {
    std::vector<uint64_t> ended;
    for (auto* trackEntry : m.tracks.entries()) {
        auto& playing = trackEntry->value.playing;
        for (auto* entry : playing.entries()) {
            const Playback& playback = entry->value;
            if (!playback.loop && playback.position >= int64_t(playback.sound->size()))
                ended.push_back(entry->key);
        }
        for (uint64_t id : ended) playing.erase(id);
        ended.clear();
    }
}

}  // namespace

void updateSoundBuffer(Mixer& m) {
    const size_t b = m.currentBuffer;
    if (b >= m.buffers.size()) raiseIndexError(int64_t(b), 0, int64_t(m.buffers.size()) - 1);
    SoundData& buffer = m.buffers[b];
    for (size_t i = 0; i < buffer.size(); ++i) {
        int32_t left = 0;
        int32_t right = 0;
        std::lock_guard guard(m.lock);
        const float master = m.level;
        bool ended = false;
        for (auto* trackEntry : m.tracks.entries()) {
            Track& track = trackEntry->value;
            // The gains are (master × track) × playback, so the first product is the
            // same for every playback of the track.
            const float gain = master * float(track.level);
            for (auto* entry : track.playing.entries()) {
                Playback& playback = entry->value;
                const SoundData& frames = *playback.sound;
                const int64_t length = int64_t(frames.size());
                if (playback.position >= 0 && playback.position < length) {
                    const Sample scaled = applyLevel(frames[size_t(playback.position)],
                                                     gain * float(playback.levelLeft),
                                                     gain * float(playback.levelRight));
                    left = clip(left + scaled[0]);
                    right = clip(right + scaled[1]);
                }
                ++playback.position;
                if (playback.position >= length) {
                    if (playback.loop)
                        playback.position = 0;
                    else
                        ended = true;
                }
            }
        }
        buffer[i] = {int16_t(left), int16_t(right)};
        if (ended) removeEnded(m);
    }
    writeSoundData(m.device, b);
    m.currentBuffer = (b + 1) % MIXER_BUFFER_COUNT;
}

namespace {

// Runs when the mixer thread ends normally; an error ends the process instead, without
// it. The main thread may still call into the mixer, so only the device is released.
struct MixerThreadEnd {
    ~MixerThreadEnd() {
        std::lock_guard guard(mixer->lock);
        closeSoundDevice(mixer->device);
    }
};

void audioWorker() {
    setupDevice(*mixer);
    thread_local MixerThreadEnd threadEnd;
    (void)threadEnd;
    for (;;) updateSoundBuffer(*mixer);
}

void* audioThreadEntry(void*) {
    runReportingErrors(audioWorker);
    return nullptr;
}

}  // namespace

void startMixerThread() {
    initMixer(*mixer);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, MIXER_THREAD_STACK_SIZE);
    int status = pthread_create(&audiothread, &attributes, audioThreadEntry, nullptr);
    pthread_attr_destroy(&attributes);
    if (status != 0) throw ResourceExhaustedError("cannot create thread");
    ORVELT_LOG(Level::Debug, "Created audio thread");
    // Under the default time-sharing policy this is refused and the thread keeps its
    // priority; the request stays for systems that grant it.
    (void)pthread_setschedprio(audiothread, MIXER_THREAD_PRIORITY);
}

void loadSound(Mixer& m, const std::string& name, const std::string& resource) {
    ORVELT_ASSERT(!m.sounds.contains(name), "audio(57, 3)", "not (name in mixer.sounds)");
    m.sounds.set(name, loadAudio(resource));
}

void addTrack(Mixer& m, const std::string& name, audio::Level level) {
    ORVELT_ASSERT(!m.tracks.contains(name), "audio(69, 3)", "not (name in mixer.tracks)");
    std::lock_guard guard(m.lock);
    m.tracks.set(name, Track{{}, level});
}

void setLevel(Mixer& m, audio::Level level) {
    std::lock_guard guard(m.lock);
    m.level = level;
}

uint64_t play(Mixer& m, const std::string& soundName, const std::string& track,
              bool stopOtherSounds, audio::Level levelLeft, audio::Level levelRight, bool loop) {
    ORVELT_ASSERT(m.tracks.contains(track), "audio(74, 10)", "track in mixer.tracks");
    ORVELT_ASSERT(m.sounds.contains(soundName), "audio(75, 10)", "soundName in mixer.sounds",
                  soundName + " not loaded");
    const uint64_t id = m.playbackCounter;
    {
        std::lock_guard guard(m.lock);
        Track& target = m.tracks[track];
        if (stopOtherSounds) target.playing.clear();
        target.playing.set(id, Playback{m.sounds[soundName], 0, loop, levelLeft, levelRight});
    }
    ++m.playbackCounter;
    return id;
}

uint64_t play(Mixer& m, const std::string& soundName, const std::string& track,
              bool stopOtherSounds, audio::Level level, bool loop) {
    return play(m, soundName, track, stopOtherSounds, level, level, loop);
}

void stop(Mixer& m, const std::string& track) {
    ORVELT_ASSERT(m.tracks.contains(track), "audio(126, 10)", "track in mixer.tracks");
    std::lock_guard guard(m.lock);
    m.tracks[track].playing.clear();
}

}  // namespace orvelt
