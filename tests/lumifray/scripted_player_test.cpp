// The level as shipped, played by two scripted players at 60 passes per second of game
// time from 20 fixed random states: one runs straight at the nearest enemy not yet rescued
// and presses Space once it is within the hugging distance, never dodging; the other
// stands still at the centre. The program is built beside the game, so the settings it
// reads are the game's own settings.ini: values under which the runner clears every
// level, clears fewer than half, or the standing player is shot down within moments fail
// here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "lumifray/objects.hpp"
#include "lumifray/rules.hpp"
#include "orvelt/audio.hpp"
#include "orvelt/settings.hpp"
#include "orvelt/support/random.hpp"

using namespace orvelt;
using namespace lumifray;

namespace {

constexpr float DT = 1.0f / 60;
constexpr int STATE_COUNT = 20;
// A run still undecided by then counts as lost for the runner and as this long for the
// standing player.
constexpr float CAP_SECONDS = 120;
// Half the angle between two neighbours of the eight directions the keys give.
constexpr float TAN_22_5_DEGREES = 0.41421356f;

const char* const SOUND_NAMES[] = {"music",           "bullet-fired",    "bullet-impact-1",
                                   "bullet-impact-2", "bullet-impact-3", "die",
                                   "rescued",         "finish"};

RandomState fixedState(int index) {
    auto n = static_cast<uint64_t>(index) + 1;
    return {0x9E3779B97F4A7C15u * n, 0xBF58476D1CE4E5B9u * n};
}

void hold(Key key) { lumifray::engine.keyIsDown.set(static_cast<size_t>(key)); }

void press(Key key) {
    hold(key);
    lumifray::engine.keyWasPressed.set(static_cast<size_t>(key));
}

bool allRescued(const World& level) {
    return std::all_of(level.enemies.begin(), level.enemies.end(),
                       [](const EnemyRef& e) { return e->state == EnemyState::Rescued; });
}

// Holds the keys of the one of the eight directions nearest to the direction of the
// nearest enemy not yet rescued, and presses Space when that enemy is within reach.
void runAtNearestEnemy(const World& level) {
    const Enemy* nearest = nullptr;
    float best = 0;
    for (const EnemyRef& enemy : level.enemies) {
        if (enemy->state == EnemyState::Rescued) continue;
        float d = length(position(*enemy) - position(*level.player));
        if (nearest == nullptr || d < best) {
            nearest = enemy.get();
            best = d;
        }
    }
    if (nearest == nullptr) return;
    Vec3f to = position(*nearest) - position(*level.player);
    float ax = std::fabs(to[0]);
    float ay = std::fabs(to[1]);
    if (ax > TAN_22_5_DEGREES * ay) hold(to[0] > 0 ? Key::Right : Key::Left);
    if (ay > TAN_22_5_DEGREES * ax) hold(to[1] > 0 ? Key::Down : Key::Up);
    if (static_cast<double>(best) <= setting<double>("settings.enemy.hugging_distance")) {
        press(Key::Space);
    }
}

void standStill(const World&) {}

// The rules part of one pass of the game's loop, in its order.
void pass(World& level, float time) {
    if (level.player->life >= 0) update(*level.player, DT);
    for (const EnemyRef& enemy : level.enemies) {
        update(*enemy, *level.player, level.bullets, *level.heart, time, DT);
    }
    for (const BulletRef& bullet : level.bullets) {
        if (bullet->active) update(*bullet, *level.player, DT);
    }
    // Only the enemies and the heart carry animations; walking them alone spares the
    // hundred bullets.
    auto advance = [](const EntityRef&, const std::shared_ptr<EntityAnimation>& animation) {
        update(*animation, DT);
    };
    for (const EnemyRef& enemy : level.enemies) walkComponents<EntityAnimation>(enemy, advance);
    walkComponents<EntityAnimation>(level.heart, advance);
    if (!playing(*getComponent<EntityAnimation>(*level.heart, "ascend"))) {
        setTransform(*level.heart, Hidden);
    }
}

struct Outcome {
    bool cleared = false;
    int64_t livesLeft = 0;
    float seconds = 0;
};

// Plays the level from a fixed random state until every enemy is rescued, the last life
// is lost or the cap is reached.
Outcome play(int stateIndex, void (*steer)(const World&)) {
    if (!mixer) allocateMixer();
    // Without the mixer thread nothing drains the playbacks, so each run starts afresh.
    initMixer(*mixer);
    for (const char* name : SOUND_NAMES) mixer->sounds.set(name, std::make_shared<SoundData>());
    lumifray::engine = Engine{};
    setRandomState(fixedState(stateIndex));

    World level = buildLevel();
    float time = 0;
    while (level.player->life > 0 && time < CAP_SECONDS && !allRescued(level)) {
        lumifray::engine.keyIsDown.reset();
        lumifray::engine.keyWasPressed.reset();
        steer(level);
        time += DT;
        pass(level, time);
    }
    return {allRescued(level), level.player->life, time};
}

std::vector<Outcome> playEveryState(void (*steer)(const World&)) {
    std::vector<Outcome> outcomes;
    for (int i = 0; i < STATE_COUNT; ++i) outcomes.push_back(play(i, steer));
    return outcomes;
}

std::string describe(const std::vector<Outcome>& outcomes) {
    std::string text;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const Outcome& o = outcomes[i];
        char item[64];
        std::snprintf(item, sizeof item, "%s%zu %s %.1f s", i ? ", " : "", i,
                      o.cleared ? "cleared" : o.livesLeft > 0 ? "undecided" : "lost", o.seconds);
        text += item;
    }
    return text;
}

class ScriptedPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { loadSettings(); }
    void TearDown() override { releaseSettings(); }
};

TEST_F(ScriptedPlayerTest, RunningAtEachEnemyClearsMostButNotAllLevels) {
    std::vector<Outcome> outcomes = playEveryState(runAtNearestEnemy);
    auto cleared = std::count_if(outcomes.begin(), outcomes.end(),
                                 [](const Outcome& o) { return o.cleared; });
    std::printf("cleared %td of %d: %s\n", cleared, STATE_COUNT, describe(outcomes).c_str());
    EXPECT_GE(cleared, STATE_COUNT / 2) << describe(outcomes);
    EXPECT_LT(cleared, STATE_COUNT) << describe(outcomes);
}

TEST_F(ScriptedPlayerTest, StandingStillAtTheCentreLastsTwentySecondsInTheMedian) {
    std::vector<Outcome> outcomes = playEveryState(standStill);
    std::vector<float> seconds;
    for (const Outcome& o : outcomes) seconds.push_back(o.seconds);
    std::sort(seconds.begin(), seconds.end());
    float median = (seconds[STATE_COUNT / 2 - 1] + seconds[STATE_COUNT / 2]) / 2;
    std::printf("median %.1f s: %s\n", median, describe(outcomes).c_str());
    EXPECT_GE(median, 20.0f) << describe(outcomes);
}

}  // namespace
