#pragma once
// The sound mixer: decoded sounds played on named tracks, summed frame by frame by a
// thread of its own into four rotating buffers that it writes to the sound device. The
// blocking write paces the thread. `lock` is held for the mixing of one frame at a time,
// never during the write, so the main thread's calls wait at most one frame.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

#include "orvelt/core/audiotypes.hpp"
#include "orvelt/platform/audio.hpp"
#include "orvelt/support/tables.hpp"

namespace orvelt {

namespace audio {

// A gain in [0, 1]. Making one from a value outside raises RangeDefect, so every product
// of levels stays in range and a scaled sample always fits its 16 bits.
class Level {
public:
    constexpr Level() = default;
    Level(float value);
    constexpr operator float() const { return value_; }

private:
    float value_ = 0.0f;
};

}  // namespace audio

inline constexpr size_t MIXER_BUFFER_COUNT = 4;
inline constexpr size_t MIXER_BUFFER_FRAMES = 2048;
inline constexpr size_t MIXER_THREAD_STACK_SIZE = 2'093'056;
inline constexpr int MIXER_THREAD_PRIORITY = -20;

struct Playback {
    Sound sound;
    int64_t position = 0;  // the next frame to mix
    bool loop = false;
    audio::Level levelLeft;
    audio::Level levelRight;
};

struct Track {
    ListedTable<uint64_t, Playback> playing;
    audio::Level level;
};

// `lock` guards `level`, `tracks` with every track's level and playbacks, and the
// playbacks' positions. Only the main thread changes the set of tracks, so it reads the
// table unlocked; `sounds` and `playbackCounter` belong to the main thread, `buffers`,
// `device` and `currentBuffer` to the mixer thread.
struct Mixer {
    uint64_t playbackCounter = 0;
    ListedTable<std::string, Track> tracks;
    HashTable<std::string, Sound> sounds;
    audio::Level level;
    SoundDevice device;
    std::mutex lock;
    std::vector<SoundData> buffers;
    size_t currentBuffer = 0;
};

// The one mixer of the process; never released, since the mixer thread outlives main.
extern Mixer* mixer;
extern pthread_t audiothread;

// Start-up step: allocates the shared mixer, before any other thread exists.
void allocateMixer();

// Puts the fresh state in place: no sounds, master level 1, one track "" with level 1, no
// device and no buffers. The lock stays the one the mixer was made with.
void initMixer(Mixer& m);

// Resets the shared mixer and starts the mixer thread; the last step of the engine's
// start-up. ResourceExhaustedError "cannot create thread" when it cannot be started.
void startMixerThread();

// The mixer thread's buffers and sound device.
void setupDevice(Mixer& m);
// Fills buffer `currentBuffer` from the playing sounds, writes it to the device and moves
// on to the next buffer.
void updateSoundBuffer(Mixer& m);

Sample applyLevel(Sample sample, float levelLeft, float levelRight);
// Adds channel by channel, clipping each sum.
Sample mix(Sample a, Sample b);
int16_t clip(int64_t value);

// Decodes a resource of the selected package and registers it under `name`.
void loadSound(Mixer& m, const std::string& name, const std::string& resource);
void addTrack(Mixer& m, const std::string& name, audio::Level level);
void setLevel(Mixer& m, audio::Level level);
// Starts a registered sound on a track and returns the playback's id; with
// `stopOtherSounds` the track's other playbacks end first.
uint64_t play(Mixer& m, const std::string& soundName, const std::string& track,
              bool stopOtherSounds, audio::Level levelLeft, audio::Level levelRight, bool loop);
uint64_t play(Mixer& m, const std::string& soundName, const std::string& track,
              bool stopOtherSounds, audio::Level level, bool loop);
// Ends every playback of a track.
void stop(Mixer& m, const std::string& track);

}  // namespace orvelt
