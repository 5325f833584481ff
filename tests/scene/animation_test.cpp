/*
 * Checks the easing curves, the keyframe rules of newAnimation, how valueAt picks and blends a
 * segment, and how an AnimationPlayer moves through time. The player tests drive a float animation
 * from 10 to 20 through play(), which advances by each step's dt and then compares time,
 * direction, playing flag and value with that step's expected row. newAnimator makes a stopped
 * player that must be started before advance moves its time, though advance still recomputes the
 * value while stopped. Forward, Backward and Alternate runs, finite and endless iteration counts,
 * overlong steps and a zero duration are each traced step by step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "orvelt/animation.hpp"
#include "orvelt/scene.hpp"

#include "testing/expected_errors.hpp"
#include "testing/printers.hpp"

using namespace orvelt;
using orvelt::testing::raised;

namespace {

// Two keyframes 10 → 20, so a value names its position: 10 + 10 t.
Animation<float> line(AnimationDirection direction, int64_t iterations, float duration = 2.0f) {
    return newAnimation<float>({keyframe(0.0f, 10.0f, Ease::Linear, Ease::None),
                                keyframe(1.0f, 20.0f, Ease::Linear, Ease::None)},
                               duration, direction, iterations);
}

// One row of expectations: the dt passed to advance, then the time, direction (1 or -1), playing
// flag and value the player must hold afterwards.
struct Step {
    float dt;
    float time;
    int64_t direction;
    bool playing;
    float value;
};

void play(AnimationPlayer<float>& player, const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        advance(player, s.dt);
        // Set after the advance but before the checks, so any failing check names its step index.
        SCOPED_TRACE("step " + std::to_string(i));
        EXPECT_FLOAT_EQ(player.currentTime, s.time);
        EXPECT_EQ(player.currentDirection, s.direction);
        EXPECT_EQ(player.playing, s.playing);
        EXPECT_FLOAT_EQ(player.currentValue, s.value);
    }
}

AnimationPlayer<float> started(const Animation<float>& animation) {
    auto player = newAnimator(animation);
    start(player);
    return player;
}

}  // namespace

TEST(Ease, CurvesAtTheirEnds) {
    struct Case {
        Ease ease;
        float x;
        float expected;
    };
    const std::vector<Case> cases{
        {Ease::None, 0.7f, 0.0f},   {Ease::None, 1.0f, 0.0f},     {Ease::Linear, 0.3f, 0.3f},
        {Ease::Pow2, 0.5f, 0.25f},  {Ease::Pow3, 0.5f, 0.125f},   {Ease::Pow4, 0.5f, 0.0625f},
        {Ease::Pow5, 0.5f, 0.03125f}, {Ease::Expo, 0.0f, 0.0f},   {Ease::Expo, 1.0f, 1.0f},
        {Ease::Expo, 0.5f, 0.03125f}, {Ease::Sine, 0.0f, 0.0f},   {Ease::Sine, 1.0f, 1.0f},
        {Ease::Circ, 0.0f, 0.0f},   {Ease::Circ, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        // The map is indexed by the enum's integer value. None gives 0 everywhere, even at 1; Pow
        // n gives x to the n; Expo at 0.5 gives 0.03125, matching 2^(10x − 10).
        EXPECT_EQ(EASEFUNC_MAP[static_cast<size_t>(c.ease)](c.x), c.expected)
            << toString(c.ease) << " at " << c.x;
    }
    // Just above 0 the exponential curve starts at 2^-10, not at 0.
    EXPECT_NEAR(easeExpo(1e-7f), 1.0f / 1024, 1e-8);
    // Sine is 1 − cos(πx/2); at 0.5 that is 1 − cos(π/4), computed in double and narrowed for the
    // comparison.
    EXPECT_FLOAT_EQ(easeSine(0.5f), static_cast<float>(1.0 - std::cos(3.141592653589793 * 0.25)));
}

TEST(Ease, NamesInOrder) {
    std::vector<std::string> names;
    // Casting 0 through 8 reaches the nine curves in the order the map above is indexed by.
    for (int i = 0; i <= 8; ++i) names.push_back(toString(static_cast<Ease>(i)));
    EXPECT_EQ(names, (std::vector<std::string>{"None", "Linear", "Pow2", "Pow3", "Pow4", "Pow5",
                                               "Expo", "Sine", "Circ"}));
}

TEST(Ease, OutFormAndCombination) {
    // The out form mirrors the curve: 1 − (1 − 0.5)² = 0.75.
    auto out = makeEaseOut(easePow2);
    EXPECT_FLOAT_EQ(out(0.5f), 0.75f);
    EXPECT_FLOAT_EQ(out(0.0f), 0.0f);
    // combine runs the first curve over the first half and the second over the rest, each scaled
    // to half: 0.25 gives pow2(0.5)/2 = 0.125, and 0.75 gives 0.5 + 0.75/2 = 0.875.
    auto both = combine(easePow2, makeEaseOut(easePow2));
    EXPECT_FLOAT_EQ(both(0.25f), 0.125f);
    EXPECT_FLOAT_EQ(both(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(both(0.75f), 0.875f);
    EXPECT_FLOAT_EQ(both(1.0f), 1.0f);
}

TEST(Ease, EasedFractionOfAKeyframe) {
    struct Case {
        Ease in, out;
        float x, expected;
    };
    const std::vector<Case> cases{
        {Ease::Pow2, Ease::None, 0.5f, 0.25f},   {Ease::None, Ease::Pow2, 0.5f, 0.75f},
        {Ease::Pow2, Ease::Pow2, 0.5f, 0.5f},    {Ease::Pow2, Ease::Pow2, 0.25f, 0.125f},
        {Ease::Linear, Ease::Linear, 0.1f, 0.1f}, {Ease::Linear, Ease::Linear, 0.7f, 0.7f},
        {Ease::None, Ease::None, 0.9f, 0.0f},    {Ease::Linear, Ease::None, 0.4f, 0.4f},
    };
    for (const Case& c : cases) {
        // interpol uses the in curve alone when the out curve is None, the out form alone when the
        // in curve is None, and their combination when both are set; None with None holds at 0.
        EXPECT_FLOAT_EQ(interpol(keyframe(0.0f, 0.0f, c.in, c.out), c.x), c.expected)
            << toString(c.in) << "/" << toString(c.out) << " at " << c.x;
    }
}

TEST(Animation, RefusesBadKeyframesWithTheirMessages) {
    auto kf = [](float t) { return keyframe(t, 0.0f, Ease::Linear, Ease::None); };
    struct Case {
        std::vector<Keyframe<float>> keyframes;
        std::string message;
    };
    // The count is checked first, so an empty list gets the same message as one keyframe; equal
    // timestamps fail like falling ones, so timestamps must rise strictly.
    const std::vector<Case> cases{
        {{kf(0)}, "animation(91, 10) `\n2 <= keyframes.len` An animation needs at least 2 keyframes"},
        {{},  "animation(91, 10) `\n2 <= keyframes.len` An animation needs at least 2 keyframes"},
        {{kf(0.1f), kf(1)},
         "animation(92, 10) `keyframes[0].timestamp == 0` An animation's first keyframe needs to "
         "have timestamp=0"},
        {{kf(0), kf(0.5f), kf(0.99f)},
         "animation(93, 10) `keyframes[^1].timestamp == 1` An animation's last keyframe needs to "
         "have timestamp=1"},
        {{kf(0), kf(0.5f), kf(0.5f), kf(1)},
         "animation(96, 12) `\nlast < kf.timestamp` Succeding keyframes must have increasing "
         "timestamps"},
        {{kf(0), kf(0.7f), kf(0.3f), kf(1)},
         "animation(96, 12) `\nlast < kf.timestamp` Succeding keyframes must have increasing "
         "timestamps"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(raised([&] {
                      newAnimation(c.keyframes, 1.0f, AnimationDirection::Forward, 1);
                  }),
                  "AssertionDefect: " + c.message);
    }
}

TEST(Animation, ValueAtBlendsTheSegmentAroundThePosition) {
    auto animation = newAnimation<float>({keyframe(0.0f, 0.0f, Ease::Linear, Ease::None),
                                          keyframe(0.5f, 100.0f, Ease::None, Ease::None),
                                          keyframe(1.0f, 200.0f, Ease::Linear, Ease::None)},
                                         1.0f, AnimationDirection::Forward, 1);
    EXPECT_FLOAT_EQ(valueAt(animation, 0.0f), 0.0f);
    // 0.25 is halfway through the first, linear segment from 0 to 100, giving 50.
    EXPECT_FLOAT_EQ(valueAt(animation, 0.25f), 50.0f);
    // The second keyframe's (None, None) holds its value over its whole segment, and the
    // position 1 falls into that last segment.
    EXPECT_FLOAT_EQ(valueAt(animation, 0.5f), 100.0f);
    EXPECT_FLOAT_EQ(valueAt(animation, 0.99f), 100.0f);
    EXPECT_FLOAT_EQ(valueAt(animation, 1.0f), 100.0f);
    EXPECT_EQ(toString(animation), "3 keyframes, 1.0s");
    // toString gives the keyframe count and the duration; 0.3f prints with the digits its float
    // value carries once widened to double.
    EXPECT_EQ(toString(line(AnimationDirection::Forward, 1, 0.3f)), "2 keyframes, 0.300000011920929s");
}

TEST(Animation, AtAKeyframesTimestampTheValueIsThatKeyframes) {
    // Held and eased segments in turn: at each timestamp the segment that starts there
    // governs, so a held segment before it has already jumped.
    auto animation = newAnimation<float>({keyframe(0.0f, 10.0f, Ease::None, Ease::None),
                                          keyframe(0.25f, 20.0f, Ease::Pow2, Ease::Pow3),
                                          keyframe(0.5f, 30.0f, Ease::None, Ease::None),
                                          keyframe(0.75f, 40.0f, Ease::Linear, Ease::None),
                                          keyframe(1.0f, 50.0f, Ease::Linear, Ease::None)},
                                         1.0f, AnimationDirection::Forward, 1);
    // 0.375 is the middle of the Pow2/Pow3 segment, where the combined curve gives exactly 0.5, so
    // 20 + 10 × 0.5 = 25; 0.875 is the middle of the linear segment from 40 to 50.
    const struct {
        float t;
        float value;
    } cases[] = {
        {0.0f, 10.0f},    {0.2499f, 10.0f}, {0.25f, 20.0f},  {0.375f, 25.0f}, {0.5f, 30.0f},
        {0.7499f, 30.0f}, {0.75f, 40.0f},   {0.875f, 45.0f}, {1.0f, 50.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("t = " + std::to_string(c.t));
        EXPECT_FLOAT_EQ(valueAt(animation, c.t), c.value);
    }
}

TEST(AnimationPlayer, NewAndReset) {
    auto player = newAnimator(line(AnimationDirection::Forward, 3));
    EXPECT_FALSE(player.playing);
    EXPECT_EQ(player.currentTime, 0.0f);
    EXPECT_EQ(player.currentDirection, 1);
    EXPECT_EQ(player.currentIteration, 3);
    EXPECT_EQ(player.currentValue, 0.0f);
    // Stopped: the time stays, the value is still computed at the position.
    advance(player, 0.5f);
    EXPECT_EQ(player.currentTime, 0.0f);
    EXPECT_FLOAT_EQ(player.currentValue, 10.0f);
    start(player);
    // One second into a 2-second run is position 0.5, value 15; after stop a further advance
    // leaves both.
    advance(player, 1.0f);
    stop(player);
    advance(player, 1.0f);
    EXPECT_FLOAT_EQ(player.currentTime, 1.0f);
    EXPECT_FLOAT_EQ(player.currentValue, 15.0f);
    // Reset restores time 0 and the iteration count and stops the player, but keeps the last
    // value, 15.
    resetPlayer(player);
    EXPECT_EQ(player.currentTime, 0.0f);
    EXPECT_EQ(player.currentIteration, 3);
    EXPECT_FALSE(player.playing);
    EXPECT_FLOAT_EQ(player.currentValue, 15.0f);
}

TEST(AnimationPlayer, ForwardOneRunStopsAtPositionZero) {
    auto player = started(line(AnimationDirection::Forward, 1));
    // 0.5 + 1 + 1 = 2.5 passes the 2-second duration, so the single run ends back at time 0,
    // stopped, value 10; another step then changes nothing.
    play(player, {{0.5f, 0.5f, 1, true, 12.5f},
                  {1.0f, 1.5f, 1, true, 17.5f},
                  {1.0f, 0.0f, 1, false, 10.0f},
                  {1.0f, 0.0f, 1, false, 10.0f}});
    EXPECT_EQ(player.currentIteration, 1);
}

TEST(AnimationPlayer, ExactlyAtTheDurationIsNoEnd) {
    auto player = started(line(AnimationDirection::Forward, 1));
    // Landing on 2.0 exactly is still inside the run, with the last keyframe's value 20.
    play(player, {{2.0f, 2.0f, 1, true, 20.0f}});
    EXPECT_EQ(player.currentIteration, 1);
}

TEST(AnimationPlayer, EndlessForwardWraps) {
    auto player = started(line(AnimationDirection::Forward, 0));
    // With 0 iterations the run repeats: 2.0 + 0.5 wraps to 0.5, and the counter has gone from 0
    // to -1.
    play(player, {{0.5f, 0.5f, 1, true, 12.5f},
                  {0.5f, 1.0f, 1, true, 15.0f},
                  {0.5f, 1.5f, 1, true, 17.5f},
                  {0.5f, 2.0f, 1, true, 20.0f},
                  {0.5f, 0.5f, 1, true, 12.5f}});
    EXPECT_EQ(player.currentIteration, -1);
}

TEST(AnimationPlayer, AlternateTurnsAtTheEnd) {
    auto player = started(line(AnimationDirection::Alternate, 0));
    // At 2.5 the direction turns and the time restarts from the 0.5 overshoot, then counts down
    // through negative values; each value equals the forward one at the time's magnitude, so -1.5
    // gives 17.5.
    play(player, {{1.5f, 1.5f, 1, true, 17.5f},
                  {1.0f, 0.5f, -1, true, 12.5f},
                  {1.0f, -0.5f, -1, true, 12.5f},
                  {1.0f, -1.5f, -1, true, 17.5f},
                  {1.0f, -0.5f, 1, true, 12.5f}});
}

TEST(AnimationPlayer, AlternateCountsEachTurnAsARun) {
    auto player = started(line(AnimationDirection::Alternate, 2));
    // Same path as the endless case until -2.5 passes the second end; two turns are two runs, so
    // the player stops at time 0 with value 10.
    play(player, {{1.5f, 1.5f, 1, true, 17.5f},
                  {1.0f, 0.5f, -1, true, 12.5f},
                  {1.0f, -0.5f, -1, true, 12.5f},
                  {1.0f, -1.5f, -1, true, 17.5f},
                  {1.0f, 0.0f, 1, false, 10.0f}});
}

TEST(AnimationPlayer, BackwardPlaysFromTheLastKeyframeToTheFirst) {
    auto player = newAnimator(line(AnimationDirection::Backward, 2));
    EXPECT_EQ(player.currentTime, 2.0f);
    EXPECT_EQ(player.currentDirection, -1);
    start(player);
    // 2 − 0.5 = 1.5; 1.5 − 1.5 lands exactly on 0 and keeps playing; the next 0.5 crosses 0 and
    // starts the second run at 1.5; two seconds later it crosses again and stops at 0, not at 2.
    play(player, {{0.5f, 1.5f, -1, true, 17.5f},
                  {1.5f, 0.0f, -1, true, 10.0f},
                  {0.5f, 1.5f, -1, true, 17.5f},
                  {1.0f, 0.5f, -1, true, 12.5f},
                  {1.0f, 0.0f, -1, false, 10.0f}});
    resetPlayer(player);
    EXPECT_EQ(player.currentTime, 2.0f);
}

TEST(AnimationPlayer, StepsLongerThanARunCountAsOneRun) {
    auto forward = started(line(AnimationDirection::Forward, 0));
    play(forward, {{0.5f, 0.5f, 1, true, 12.5f}, {7.0f, 0.5f, 1, true, 12.5f}});
    auto alternate = started(line(AnimationDirection::Alternate, 0));
    // Each 5-second step crosses one end and turns once: 1.5 to -0.5 moving back, then -0.5 to 1.5
    // moving forward.
    play(alternate, {{1.5f, 1.5f, 1, true, 17.5f},
                     {5.0f, -0.5f, -1, true, 12.5f},
                     {5.0f, 1.5f, 1, true, 17.5f}});
    auto oneRun = started(line(AnimationDirection::Forward, 1));
    // One 9-second step on a single run stops at the end, time 2 and value 20, still playing; only
    // the next step ends it.
    play(oneRun, {{9.0f, 2.0f, 1, true, 20.0f}, {9.0f, 0.0f, 1, false, 10.0f}});
}

TEST(AnimationPlayer, ZeroDurationEndsAtEveryStepAtPositionZero) {
    auto once = started(line(AnimationDirection::Forward, 1, 0.0f));
    // With zero duration the single run ends on the first step, while the endless alternate run
    // keeps playing at time 0 and value 10 without turning.
    play(once, {{0.1f, 0.0f, 1, false, 10.0f}});
    auto endless = started(line(AnimationDirection::Alternate, 0, 0.0f));
    play(endless, {{0.1f, 0.0f, 1, true, 10.0f}, {0.1f, 0.0f, 1, true, 10.0f}});
}
