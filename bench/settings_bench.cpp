// One settings lookup by identifier, as the game makes several per enemy per pass of its
// loop: split the identifier, find the file, section and key, parse the number. Beside it
// the same work written bare: a split, three lookups in standard hash maps and a parse
// with std::from_chars. The two alternate in rounds and the fastest round of each counts,
// so load on the machine falls on both alike.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/report.hpp"
#include "orvelt/settings.hpp"

namespace {

struct Entry {
    const char* section;
    const char* key;
    const char* value;
};

// The values the game reads each pass, under the names it gives them.
constexpr Entry fixture[] = {
    {"player", "maxspeed", "8.0"},
    {"level", "max_area_x", "24.0"},
    {"level", "max_area_y", "13.5"},
    {"enemy", "detection_range", "6.0"},
    {"enemy", "maxspeed", "2.5"},
    {"enemy", "hugging_distance", "1.2"},
    {"enemy", "targeting_time", "0.8"},
    {"bullet", "maxspeed", "12.0"},
    {"video", "fps", "60"},
};
constexpr std::string_view fixtureName = "benchsettings";

std::vector<std::string> identifiers() {
    std::vector<std::string> ids;
    for (const Entry& e : fixture) ids.push_back(std::string(fixtureName) + "." + e.section + "." + e.key);
    return ids;
}

// The settings are read from beside the executable, so the fixture is written there for
// as long as the start-up step takes to read it.
void loadFixture() {
    const std::string path = orvelt::getFile(fixtureName);
    std::ofstream file(path);
    std::string_view section;
    for (const Entry& e : fixture) {
        if (e.section != section) file << "[" << e.section << "]\n";
        section = e.section;
        file << e.key << " = " << e.value << "\n";
    }
    file.close();
    orvelt::loadSettings();
    std::remove(path.c_str());
}

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using BareMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;
using BareSettings = BareMap<BareMap<BareMap<std::string>>>;

BareSettings bareFixture() {
    BareSettings settings;
    for (const Entry& e : fixture) settings[std::string(fixtureName)][e.section][e.key] = e.value;
    return settings;
}

double bareSetting(const BareSettings& settings, std::string_view identifier) {
    size_t last = identifier.rfind('.');
    std::string_view key = identifier.substr(last + 1);
    std::string_view rest = identifier.substr(0, last);
    size_t second = rest.rfind('.');
    std::string_view section = rest.substr(second + 1);
    std::string nameSpace(rest.substr(0, second));
    std::replace(nameSpace.begin(), nameSpace.end(), '.', '/');
    const std::string& text = settings.find(nameSpace)->second.find(section)->second.find(key)->second;
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Nanoseconds per lookup for one round over every identifier, `repeats` times.
template <class Lookup>
double timeRound(const std::vector<std::string>& ids, int repeats, Lookup lookup) {
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r)
        for (const std::string& id : ids) benchmark::DoNotOptimize(lookup(id));
    std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / (double(repeats) * double(ids.size()));
}

}  // namespace

int main() {
    loadFixture();
    const BareSettings bare = bareFixture();
    const std::vector<std::string> ids = identifiers();
    auto project = [](const std::string& id) { return orvelt::setting<double>(id); };
    auto bareLookup = [&bare](const std::string& id) { return bareSetting(bare, id); };

    // Both give the same numbers, or the comparison would mean nothing.
    for (const std::string& id : ids)
        if (project(id) != bareLookup(id)) {
            std::fprintf(stderr, "the bare lookup of %s disagrees\n", id.c_str());
            return 1;
        }

    constexpr int rounds = 200;
    constexpr int repeats = 2000;
    double bestProject = std::numeric_limits<double>::infinity();
    double bestBare = bestProject;
    for (int round = 0; round < rounds; ++round) {
        // Each goes first in every other round, so neither always finds the caches warmed
        // by the other.
        if (round % 2) bestBare = std::min(bestBare, timeRound(ids, repeats, bareLookup));
        bestProject = std::min(bestProject, timeRound(ids, repeats, project));
        if (round % 2 == 0) bestBare = std::min(bestBare, timeRound(ids, repeats, bareLookup));
    }
    orvelt::releaseSettings();
    orvelt::bench::printRow("settings lookup", bestProject, bestBare, "ns");
    return 0;
}
