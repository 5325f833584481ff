#include "orvelt/support/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "orvelt/support/errors.hpp"

namespace orvelt {

namespace {

constexpr RandomState defaultState{0x9E3779B97F4A7C15ull, 0xD1B54A32D192ED03ull};

RandomState state = defaultState;

uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

void setDefaultRandomState() { state = defaultState; }

void randomize() {
    uint64_t seed[2] = {0, 0};
    auto* bytes = reinterpret_cast<unsigned char*>(seed);
    size_t got = 0;
    while (got < sizeof seed) {
        ssize_t n = getrandom(bytes + got, sizeof seed - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw OSError(std::string("cannot seed the random generator: ") + std::strerror(errno));
        }
        got += static_cast<size_t>(n);
    }
    // The all-zero state is a fixed point; the odds are 2^-128, but it must not stick.
    if (seed[0] == 0 && seed[1] == 0) seed[1] = 1;
    state = {seed[0], seed[1]};
}

void setRandomState(RandomState s) {
    if (s.s0 == 0 && s.s1 == 0) throw ValueError("the random state must not be all zero");
    state = s;
}

RandomState randomState() { return state; }

uint64_t nextRandom() {
    uint64_t s0 = state.s0;
    uint64_t s1 = state.s1;
    uint64_t result = s0 + s1;
    s1 ^= s0;
    state.s0 = rotl(s0, 24) ^ s1 ^ (s1 << 16);
    state.s1 = rotl(s1, 37);
    return result;
}

double rand(double max) {
    // The top 53 bits are the best of xoroshiro128+; its low bits are weak.
    double unit = static_cast<double>(nextRandom() >> 11) * 0x1.0p-53;
    double r = unit * max;
    // Rounding of the product can reach max itself; the range stays half-open.
    if (r >= max && max > 0) r = std::nextafter(max, 0.0);
    return r;
}

int64_t randInclusive(int64_t max) {
    ORVELT_ASSERT(max >= 0, "random(70, 5)", "max >= 0");
    uint64_t span = static_cast<uint64_t>(max) + 1;
    // Rejection keeps every value equally likely when span does not divide 2^64.
    uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    uint64_t x;
    do {
        x = nextRandom();
    } while (x >= limit);
    return static_cast<int64_t>(x % span);
}

}  // namespace orvelt
