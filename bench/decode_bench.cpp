// Decoding the game's music through the engine's Vorbis decoder, beside one bare call of
// the library on the same bytes, interleaved in one process; the figures are the minima
// over all rounds, in milliseconds per decode.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "bench/report.hpp"
#include "orvelt/resources.hpp"
#include "orvelt/resources/audio.hpp"

// Declarations only: the implementation is compiled once, in the engine.
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ROUNDS = 100;

}  // namespace

int main() {
    using namespace orvelt;
    selectDefaultMod();
    const std::string_view bytes = bundledResources()[selectedMod]["music.ogg"];

    Clock::duration bestProject = Clock::duration::max();
    Clock::duration bestBare = Clock::duration::max();
    for (int round = 0; round < ROUNDS; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((round + turn) % 2 == 0) {
                ByteStream stream(std::string{bytes});
                auto start = Clock::now();
                Sound sound = readVorbis(stream);
                bestProject = std::min(bestProject, Clock::now() - start);
                if (sound->empty()) std::abort();
            } else {
                int channels = 0;
                int sampleRate = 0;
                short* output = nullptr;
                auto start = Clock::now();
                int frames = stb_vorbis_decode_memory(
                    reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()),
                    &channels, &sampleRate, &output);
                std::free(output);
                bestBare = std::min(bestBare, Clock::now() - start);
                if (frames <= 0) std::abort();
            }
        }
    }
    auto millis = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    bench::printRow("decode music.ogg", millis(bestProject), millis(bestBare), "ms");
}
