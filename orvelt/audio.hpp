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

// A hash table beside the list of its occupied entries in the table's slot order, so that
// the mixer, at every frame, visits the entries without walking the empty slots between
// them. The list points into the table's slots, so every change to the set of keys goes
// through `set`, `erase` or `clear`, which make the list again; values may be changed in
// place. A move keeps the list valid, since the slots stay where they are.
template <class K, class V>
class ListedTable {
public:
    using Table = HashTable<K, V>;
    using Entry = typename Table::Entry;
    using iterator = typename Table::iterator;
    using const_iterator = typename Table::const_iterator;

    ListedTable() = default;
    ListedTable(const ListedTable& other) : table_(other.table_) { relist(); }
    ListedTable& operator=(const ListedTable& other) {
        table_ = other.table_;
        relist();
        return *this;
    }
    ListedTable(ListedTable&&) noexcept = default;
    ListedTable& operator=(ListedTable&&) noexcept = default;

    size_t len() const { return table_.len(); }
    bool empty() const { return table_.empty(); }
    template <class Q = K>
    bool contains(const Q& key) const {
        return table_.contains(key);
    }
    template <class Q = K>
    V* find(const Q& key) {
        return table_.find(key);
    }
    template <class Q = K>
    const V* find(const Q& key) const {
        return table_.find(key);
    }
    V& operator[](const K& key) { return table_[key]; }
    const V& operator[](const K& key) const { return table_[key]; }

    void set(K key, V value) {
        table_.set(std::move(key), std::move(value));
        relist();
    }
    bool erase(const K& key) {
        bool erased = table_.erase(key);
        relist();
        return erased;
    }
    void clear() {
        table_.clear();
        entries_.clear();
    }

    // The occupied entries in the order iterating the table visits them.
    const std::vector<Entry*>& entries() const { return entries_; }

    iterator begin() { return table_.begin(); }
    iterator end() { return table_.end(); }
    const_iterator begin() const { return table_.begin(); }
    const_iterator end() const { return table_.end(); }

private:
    // Keeps the list's storage, so that a table that shrinks does not allocate.
    void relist() {
        entries_.clear();
        for (Entry& entry : table_) entries_.push_back(&entry);
    }

    Table table_;
    std::vector<Entry*> entries_;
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
