/*
 * Tests the shared random generator. It checks a known sequence from a set state, a fixed default
 * state, randomize changing the state on each call, and the refusal of an all-zero state. It also
 * checks the output ranges of rand and randInclusive. The fixture restores the default state after
 * every test, so no state set here carries over to other tests.
 */
#include "orvelt/support/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "orvelt/support/errors.hpp"
#include "testing/expected_errors.hpp"

using namespace orvelt;
using orvelt::testing::raised;

namespace {

class RandomTest : public ::testing::Test {
protected:
    void TearDown() override { setDefaultRandomState(); }
};

TEST_F(RandomTest, GeneratorFollowsTheXoroshiro128PlusRecurrence) {
    // Outputs from the state (1, 2), worked out independently of this code.
    setRandomState({1, 2});
    const std::array<uint64_t, 4> expected = {0x3ull, 0x6001030003ull, 0x20c102c302000c03ull,
                                              0x810180670d23ad61ull};
    // Each expected word is compared in order, one per nextRandom call.
    for (uint64_t want : expected) EXPECT_EQ(nextRandom(), want);
}

TEST_F(RandomTest, DefaultStateIsFixedAndSeedingLeavesIt) {
    setDefaultRandomState();
    RandomState a = randomState();
    uint64_t first = nextRandom();
    setDefaultRandomState();
    EXPECT_EQ(nextRandom(), first);

    // Each randomize must change the state: the first seed differs from the default, and the
    // second from the first.
    randomize();
    RandomState seeded = randomState();
    EXPECT_FALSE(seeded.s0 == a.s0 && seeded.s1 == a.s1);
    randomize();
    RandomState again = randomState();
    EXPECT_FALSE(seeded.s0 == again.s0 && seeded.s1 == again.s1);
}

TEST_F(RandomTest, AllZeroStateIsRefused) {
    EXPECT_THROW(setRandomState({0, 0}), ValueError);
}

TEST_F(RandomTest, FloatDrawsStayInTheHalfOpenRange) {
    for (double max : {0.2, 1.0, 6.283185307179586, 3.0}) {
        double lo = max, hi = 0;
        for (int i = 0; i < 20000; ++i) {
            double r = rand(max);
            ASSERT_GE(r, 0.0);
            ASSERT_LT(r, max);
            lo = std::min(lo, r);
            hi = std::max(hi, r);
        }
        // After 20000 draws both extremes must lie within 1% of the range ends, which shows that
        // the whole range is reached.
        EXPECT_LT(lo, 0.01 * max);
        EXPECT_GT(hi, 0.99 * max);
    }
    // rand(0.0) returns exactly 0, even though the half-open range for 0 is empty.
    EXPECT_EQ(rand(0.0), 0.0);
}

TEST_F(RandomTest, IntegerDrawsCoverBothEnds) {
    std::array<int, 4> seen{};
    for (int i = 0; i < 3000; ++i) {
        int64_t r = randInclusive(2);
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 2);
        ++seen[static_cast<size_t>(r)];
    }
    // Each of the three values must appear more than 800 times out of 3000, where about 1000 each
    // are expected.
    for (int i = 0; i < 3; ++i) EXPECT_GT(seen[static_cast<size_t>(i)], 800) << i;
    EXPECT_EQ(randInclusive(0), 0);
    // A negative max fails the assertion, whose fixed location text is part of the message.
    EXPECT_EQ(raised([] { randInclusive(-1); }), "AssertionDefect: random(70, 5) `max >= 0` ");
}

}  // namespace
