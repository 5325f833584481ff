/*
 * Each game test gets a freshly written settings file, a mixer with one empty sound per game sound
 * name, a reset global engine and a fixed random state, set up in that order by SetUp; TearDown
 * releases the settings again. A test changes settings by passing with(...) to writeSettings,
 * which rewrites the file and reloads it, and feeds input by setting key bits through hold and
 * press. played and soundLevel read the default track back, with its entries ordered by their
 * keys, and the free helpers place an entity, tell whether it is hidden or read its mesh colours.
 */
#pragma once
// The game's objects and rules on their real collaborators: settings read from a
// settings.ini written beside the test program, the shared mixer (no thread, so played
// sounds stay in its tracks to be inspected) and an engine record whose key sets the
// test fills in.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lumifray/objects.hpp"
#include "lumifray/rules.hpp"
#include "orvelt/audio.hpp"
#include "orvelt/settings.hpp"
#include "orvelt/support/random.hpp"

namespace gametest {

using Settings = std::map<std::string, std::string>;

inline const Settings defaultSettings = {
    {"player.life", "3"},
    {"player.maxspeed", "10"},
    {"level.max_area_x", "10"},
    {"level.max_area_y", "5"},
    {"enemy.detection_range", "4"},
    {"enemy.maxspeed", "2"},
    {"enemy.hugging_distance", "1.5"},
    {"enemy.targeting_time", "1"},
    {"bullet.maxspeed", "10"},
    {"video.fps", "60"},
};

inline const std::vector<std::string> soundNames = {
    "music", "bullet-fired", "bullet-impact-1", "bullet-impact-2",
    "bullet-impact-3", "die", "rescued", "finish"};

class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeSettings(defaultSettings);
        // The mixer is allocated only once per process, but it is reinitialised before every test.
        if (!orvelt::mixer) orvelt::allocateMixer();
        orvelt::initMixer(*orvelt::mixer);
        for (const auto& name : soundNames) {
            // Every name gets its own allocation, so played can tell sounds apart by comparing
            // pointers.
            orvelt::mixer->sounds.set(name, std::make_shared<orvelt::SoundData>());
        }
        lumifray::engine = orvelt::Engine{};
        // A fixed seed makes each test's random choices repeat from run to run.
        orvelt::setRandomState({0x1234, 0x5678});
    }

    void TearDown() override { orvelt::releaseSettings(); }

    // "section.key" → value; a key mapped to "" is left out of the file.
    static void writeSettings(const Settings& values) {
        std::map<std::string, std::vector<std::string>> sections;
        for (const auto& [id, value] : values) {
            if (value.empty()) continue;
            // An id without a dot gives npos, and npos + 1 wraps to 0, so that id becomes both the
            // section and the key.
            auto dot = id.find('.');
            sections[id.substr(0, dot)].push_back(id.substr(dot + 1) + " = " + value);
        }
        std::ofstream out(settingsPath());
        for (const auto& [section, lines] : sections) {
            out << "[" << section << "]\n";
            for (const auto& line : lines) out << line << "\n";
        }
        out.close();
        // The file is reloaded right after writing, so the new values apply at once.
        orvelt::loadSettings();
    }

    static Settings with(Settings changes) {
        Settings s = defaultSettings;
        for (auto& [k, v] : changes) s[k] = v;
        return s;
    }

    static std::string settingsPath() {
        return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "settings.ini")
            .string();
    }

    // These only set bits; nothing in the fixture clears them except the engine reset in SetUp.
    static void hold(orvelt::Key key) { lumifray::engine.keyIsDown.set(static_cast<size_t>(key)); }
    static void press(orvelt::Key key) {
        lumifray::engine.keyWasPressed.set(static_cast<size_t>(key));
    }

    // The sounds started on the default track, oldest first.
    static std::vector<std::string> played() {
        std::vector<std::pair<uint64_t, std::string>> found;
        // A playing entry is named by the sound whose data pointer it shares; the entries are then
        // sorted by key.
        for (auto& entry : orvelt::mixer->tracks[""].playing) {
            for (auto& sound : orvelt::mixer->sounds) {
                if (sound.value == entry.value.sound) found.emplace_back(entry.key, sound.key);
            }
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> names;
        for (auto& f : found) names.push_back(f.second);
        return names;
    }

    static float soundLevel(size_t index) {
        std::vector<std::pair<uint64_t, float>> found;
        for (auto& entry : orvelt::mixer->tracks[""].playing) {
            found.emplace_back(entry.key, static_cast<float>(entry.value.levelLeft));
        }
        std::sort(found.begin(), found.end());
        // Uses the same key order as played; at() throws when fewer than index + 1 sounds are
        // playing.
        return found.at(index).second;
    }
};

inline void placeAt(orvelt::Entity& entity, float x, float y) {
    orvelt::setTransform(entity, orvelt::translate3d(x, y, 0));
}

inline bool isHidden(const orvelt::Entity& entity) {
    return orvelt::transform(entity) == lumifray::Hidden;
}

// Requires a "mesh" component that carries "color" data, since both lookups are dereferenced
// without checks.
inline std::vector<orvelt::Vec4f> colors(const orvelt::Entity& entity) {
    return *orvelt::getMeshData<orvelt::Vec4f>(
        *orvelt::getComponent<orvelt::Mesh>(entity, "mesh"), "color");
}

}  // namespace gametest
