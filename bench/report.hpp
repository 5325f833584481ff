// One row of the table that scripts/bench prints: a figure measured for the engine and
// for a bare baseline in the same run, and their ratio (project over bare). Every
// benchmark program prints its rows on standard output, each on a line of its own that
// starts with "| "; scripts/bench collects exactly those lines.
#pragma once

#include <cstdio>
#include <string_view>

namespace orvelt::bench {

inline void printRow(std::string_view figure, double project, double bare, std::string_view unit) {
    std::printf("| %.*s | %.4g %.*s | %.4g %.*s | ", int(figure.size()), figure.data(), project,
                int(unit.size()), unit.data(), bare, int(unit.size()), unit.data());
    if (bare != 0.0)
        std::printf("%.3f |\n", project / bare);
    else
        std::printf("- |\n");
    std::fflush(stdout);
}

}  // namespace orvelt::bench
