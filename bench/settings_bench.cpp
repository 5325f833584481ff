// One settings lookup by identifier, as the game makes several per enemy per pass of its
// loop: split the identifier, find the file, section and key, parse the number.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <string_view>

#include "orvelt/settings.hpp"
#include "orvelt/support/tables.hpp"

namespace {

// The settings are read from beside the executable, so the fixture is written there.
void loadFixture() {
    static bool loaded = false;
    if (loaded) return;
    std::ofstream(orvelt::configRoot() + "/benchsettings.ini")
        << "[player]\nlife = 3\nmaxspeed = 8.0\n"
           "[level]\nmax_area_x = 24.0\nmax_area_y = 13.5\n"
           "[enemy]\ndetection_range = 6.0\nmaxspeed = 2.5\nhugging_distance = 1.2\n"
           "targeting_time = 0.8\n"
           "[bullet]\nmaxspeed = 12.0\n"
           "[video]\nfps = 60\n";
    orvelt::loadSettings();
    loaded = true;
}

void settingFloat(benchmark::State& state) {
    loadFixture();
    for (auto _ : state) benchmark::DoNotOptimize(orvelt::setting<double>("benchsettings.enemy.hugging_distance"));
}
BENCHMARK(settingFloat);

void settingInt(benchmark::State& state) {
    loadFixture();
    for (auto _ : state) benchmark::DoNotOptimize(orvelt::setting<int64_t>("benchsettings.player.life"));
}
BENCHMARK(settingInt);

// The yardstick: one lookup of a key built from text, in one table.
void tableLookup(benchmark::State& state) {
    orvelt::HashTable<std::string, int> table;
    for (const char* key : {"player", "level", "enemy", "bullet", "video"}) table.set(key, 1);
    std::string_view section = "enemy";
    for (auto _ : state) benchmark::DoNotOptimize(table.find(std::string(section)));
}
BENCHMARK(tableLookup);

}  // namespace
