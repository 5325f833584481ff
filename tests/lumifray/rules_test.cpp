/*
 * Checks the per-pass rules of player, enemy and bullet on the GameTest fixture. hold and press
 * set keys, played() and soundLevel() report sounds, and placeAt and position move and read
 * entities. Enemy update takes the absolute game time and the step length separately; targeting
 * waits and firing are measured against that time. The numbers traced below give a player speed of
 * 10 units per second, an enemy speed of 2 and a bullet speed of 10. The area edges lie between 9
 * and 10 in x and between 4 and 6 in y.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "game_fixture.hpp"
#include "orvelt/core/color.hpp"

using namespace orvelt;
using namespace lumifray;
using namespace gametest;

namespace {

using PlayerRulesTest = GameTest;
using EnemyRulesTest = GameTest;
using BulletRulesTest = GameTest;

bool animPlaying(const Entity& e, const char* name) {
    return playing(*getComponent<EntityAnimation>(e, name));
}

TEST_F(PlayerRulesTest, KeysMoveAtOneSpeedInAnyDirection) {
    const float d = 10 * 0.1f;  // maxspeed × dt
    const float diag = d / std::sqrt(2.0f);
    struct Case {
        std::vector<Key> keys;
        float startX;
        float dx;
        float dy;
    };
    const std::vector<Case> cases = {
        {{}, 0, 0, 0},
        {{Key::D}, 0, d, 0},
        {{Key::Right}, 0, d, 0},
        {{Key::A}, 0, -d, 0},
        {{Key::Left}, 0, -d, 0},
        {{Key::W}, 0, 0, -d},
        {{Key::Up}, 0, 0, -d},
        {{Key::S}, 0, 0, d},
        {{Key::Down}, 0, 0, d},
        {{Key::A, Key::D}, 0, 0, 0},
        {{Key::D, Key::S}, 0, diag, diag},
        // On the edge it cannot go further out, just inside it takes a full step past it.
        {{Key::D}, 10, 0, 0},
        {{Key::D}, 9.95f, d, 0},
        {{Key::A}, 10, -d, 0},
        {{Key::D, Key::W}, 10, 0, -d},
    };
    // A fresh Engine clears the keys held by the previous case before the new ones are held.
    for (const Case& c : cases) {
        lumifray::engine = Engine{};
        for (Key k : c.keys) hold(k);
        PlayerRef player = newPlayer();
        // Starting at y = 1 leaves room in both directions, so vertical moves are measured from 1.
        placeAt(*player, c.startX, 1);
        update(*player, 0.1f);
        Vec3f p = position(*player);
        EXPECT_NEAR(p[0] - c.startX, c.dx, 1e-5) << keyName(c.keys.empty() ? Key::UnmappedKey : c.keys[0]);
        EXPECT_NEAR(p[1] - 1, c.dy, 1e-5);
    }
}

TEST_F(PlayerRulesTest, HiddenPlayerStaysHidden) {
    PlayerRef player = newPlayer();
    // A Hidden transform must survive update even with a key held.
    setTransform(*player, Hidden);
    hold(Key::D);
    update(*player, 0.1f);
    EXPECT_TRUE(isHidden(*player));
}

// Builds one of each object, in declaration order, with the fixture's current settings. Two
// bullets allow testing both the pick of the first inactive bullet and the case where none is
// free. step defaults to dt 0.01.
struct Encounter {
    PlayerRef player = newPlayer();
    EnemyRef enemy = newEnemy();
    std::vector<BulletRef> bullets{newBullet(), newBullet()};
    EntityRef heart = newHeart();

    void step(float time, float dt = 0.01f) { update(*enemy, *player, bullets, *heart, time, dt); }
};

TEST_F(EnemyRulesTest, NoticesAimsAndShootsAfterTheTargetingTime) {
    Encounter s;
    // The player stays at the centre, 3 away from the enemy and so inside the detection range.
    placeAt(*s.enemy, 3, 0);
    s.enemy->direction = {0, 1};
    // Within the detection range of 4: starts targeting, still moving this once.
    s.step(5.0f);
    EXPECT_EQ(s.enemy->state, EnemyState::Targeting);
    EXPECT_EQ(s.enemy->targetingStart, 5.0f);
    EXPECT_FALSE(animPlaying(*s.enemy, "walking"));
    EXPECT_TRUE(animPlaying(*s.enemy, "targeting"));
    // The pass that starts targeting still walks: 0.01 × 2 × direction (0, 1) gives y = 0.02.
    EXPECT_NEAR(position(*s.enemy)[1], 0.02f, 1e-6);

    // 0.5 s after targetingStart the enemy only stops: its direction becomes (0, 0) and nothing is
    // fired.
    s.step(5.5f);  // stands still, not yet due
    EXPECT_EQ(s.enemy->direction, (Vec2f{0, 0}));
    EXPECT_FALSE(s.bullets[0]->active);
    EXPECT_TRUE(played().empty());

    Vec3f at = position(*s.enemy);
    // One second after targetingStart, the first inactive bullet leaves from the enemy's position
    // toward the player at the origin. "bullet-fired" plays at 0.8, and targetingStart moves to
    // 6.0 for the next shot.
    s.step(6.0f);
    ASSERT_TRUE(s.bullets[0]->active);
    EXPECT_FALSE(s.bullets[1]->active);
    EXPECT_EQ(position(*s.bullets[0]), (Vec3f{at[0], at[1], 0}));
    Vec3f aim = normalized(Vec3f{0, 0, 0} - at);
    EXPECT_EQ(s.bullets[0]->direction, (Vec2f{aim[0], aim[1]}));
    EXPECT_EQ(played(), std::vector<std::string>{"bullet-fired"});
    EXPECT_FLOAT_EQ(soundLevel(0), 0.8f);
    EXPECT_EQ(s.enemy->targetingStart, 6.0f);
    EXPECT_TRUE(animPlaying(*s.enemy, "targeting"));

    // With every bullet in flight nothing is fired, but the wait starts again.
    s.bullets[1]->active = true;
    s.step(7.0f);
    EXPECT_EQ(played().size(), 1u);
    EXPECT_EQ(s.enemy->targetingStart, 7.0f);
}

TEST_F(EnemyRulesTest, LosingSightWalksOffAtOnce) {
    Encounter s;
    placeAt(*s.enemy, 3, 0);
    s.step(1.0f);
    ASSERT_EQ(s.enemy->state, EnemyState::Targeting);
    placeAt(*s.player, -3, 0);
    // At (-3, 0) the player is 6 away, outside the range of 4. The enemy walks again at once with
    // a unit direction, and the targeting animation is rewound to 0.
    s.step(1.1f);
    EXPECT_EQ(s.enemy->state, EnemyState::Walking);
    EXPECT_NEAR(length(s.enemy->direction), 1.0f, 1e-6);
    EXPECT_TRUE(animPlaying(*s.enemy, "walking"));
    EXPECT_FALSE(animPlaying(*s.enemy, "targeting"));
    EXPECT_EQ(getComponent<EntityAnimation>(*s.enemy, "targeting")->player.currentTime, 0.0f);
}

TEST_F(EnemyRulesTest, PlayerWithoutLivesIsNotNoticed) {
    // An empty detection_range would throw if read. The step passing shows that a player with no
    // lives skips the range check entirely.
    writeSettings(with({{"enemy.detection_range", ""}}));
    Encounter s;
    s.player->life = 0;
    placeAt(*s.enemy, 3, 0);
    EXPECT_NO_THROW(s.step(1.0f));
    EXPECT_EQ(s.enemy->state, EnemyState::Walking);
}

TEST_F(EnemyRulesTest, WalkingEnemyOutsideTheAreaTurnsBack) {
    struct Case {
        float x, y;
        Vec2f direction, expected;
    };
    // Each direction component that points out of the area is flipped: x beyond ±10, y beyond ±6,
    // and both at the corner (11, 6). The case at (9, 4) is inside and keeps its direction.
    for (Case c : {Case{-11, 0, {-0.6f, 0.8f}, {0.6f, 0.8f}}, Case{11, 0, {0.6f, 0.8f}, {-0.6f, 0.8f}},
                   Case{0, -6, {0.6f, -0.8f}, {0.6f, 0.8f}}, Case{0, 6, {0.6f, 0.8f}, {0.6f, -0.8f}},
                   Case{11, 6, {0.6f, 0.8f}, {-0.6f, -0.8f}}, Case{9, 4, {0.6f, 0.8f}, {0.6f, 0.8f}}}) {
        Encounter s;
        s.player->life = 0;
        placeAt(*s.enemy, c.x, c.y);
        s.enemy->direction = c.direction;
        // With dt 0.5 and speed 2, each pass moves the enemy exactly by the resulting direction
        // vector.
        s.step(1.0f, 0.5f);
        EXPECT_EQ(s.enemy->direction, c.expected) << c.x << ", " << c.y;
        // Moved by direction × maxspeed × dt, the walking animation kept out of the transform.
        Vec3f p = position(*s.enemy);
        EXPECT_NEAR(p[0], c.x + c.expected[0], 1e-5);
        EXPECT_NEAR(p[1], c.y + c.expected[1], 1e-5);
        EXPECT_EQ(originalTransform(*s.enemy), translate3d(p[0], p[1], 0));
    }
}

TEST_F(EnemyRulesTest, SpaceOrDeleteNearbyRescues) {
    for (Key key : {Key::Space, Key::Delete}) {
        // SetUp runs again so the sounds and keys of the first key's round are cleared before the
        // second.
        SetUp();
        Encounter s;
        // The player is 1 from the enemy, within reach. The new direction (0.6, 0.8) is (3, 4)/5,
        // outward from the centre. The heart starts at the enemy's spot, and "rescued" plays at
        // 0.9.
        placeAt(*s.enemy, 3, 4);
        placeAt(*s.player, 3, 3);
        press(key);
        s.step(1.0f, 0.5f);
        EXPECT_EQ(s.enemy->state, EnemyState::Rescued);
        EXPECT_EQ(s.enemy->direction, (Vec2f{0.6f, 0.8f}));
        EXPECT_EQ(colors(*s.enemy),
                  std::vector<Vec4f>(colors(*s.enemy).size(), hexToColorAlpha("FF8888FF")));
        EXPECT_EQ(played(), std::vector<std::string>{"rescued"});
        EXPECT_FLOAT_EQ(soundLevel(0), 0.9f);
        EXPECT_EQ(originalTransform(*s.heart), translate3d(3, 4, 0));
        EXPECT_TRUE(animPlaying(*s.heart, "ascend"));
        // It starts drifting outwards in the same pass.
        EXPECT_NEAR(position(*s.enemy)[0], 3.6f, 1e-5);

        // Pressing again next to the rescued enemy changes nothing: no sound, the heart
        // rises on where it was, and the enemy keeps its direction (the outward one from
        // where it stands now would be another).
        auto& ascend = *getComponent<EntityAnimation>(*s.heart, "ascend");
        // The heart is advanced by 0.25 s. The second press uses dt 0 so nothing moves, and the
        // checks then show that the heart was neither moved nor restarted.
        update(ascend, 0.25f);
        placeAt(*s.enemy, -2, 1);
        placeAt(*s.player, -2, 2);
        press(key);
        s.step(1.1f, 0.0f);
        EXPECT_EQ(s.enemy->state, EnemyState::Rescued);
        EXPECT_EQ(s.enemy->direction, (Vec2f{0.6f, 0.8f}));
        EXPECT_EQ(played().size(), 1u);
        EXPECT_EQ(originalTransform(*s.heart), translate3d(3, 4, 0));
        EXPECT_FLOAT_EQ(ascend.player.currentTime, 0.25f);
    }
}

TEST_F(EnemyRulesTest, NoRescueWithoutKeyOrBeyondReach) {
    Encounter s;
    placeAt(*s.enemy, 3, 4);
    // The player is 1.6 away, beyond reach. With the reach of 1 shown above, the hugging distance
    // lies between 1 and 1.6. The enemy targets but fires nothing within 0.1 s.
    placeAt(*s.player, 3, 2.4f);
    s.step(1.0f);
    EXPECT_NE(s.enemy->state, EnemyState::Rescued);
    press(Key::Space);
    s.step(1.1f, 0.0f);
    EXPECT_NE(s.enemy->state, EnemyState::Rescued);
    EXPECT_TRUE(played().empty());
}

TEST_F(EnemyRulesTest, HiddenPlayerRescuesEnemiesNearTheCentre) {
    Encounter s;
    s.player->life = 0;
    // With no lives and a hidden player, Space still rescues an enemy 1 from the centre.
    setTransform(*s.player, Hidden);
    placeAt(*s.enemy, 1, 0);
    press(Key::Space);
    s.step(1.0f);
    EXPECT_EQ(s.enemy->state, EnemyState::Rescued);
}

TEST_F(EnemyRulesTest, TwoEnemiesRescuedInOnePassShareTheHeart) {
    Encounter s;
    EnemyRef second = newEnemy();
    placeAt(*s.enemy, 1, 0);
    placeAt(*second, -1, 0);
    press(Key::Space);
    // dt 0 keeps both enemies at distance 1 from the player at the origin. Each is rescued with
    // its own sound, and the heart ends at the spot of the one updated last.
    s.step(1.0f, 0);
    update(*second, *s.player, s.bullets, *s.heart, 1.0f, 0);
    EXPECT_EQ(second->state, EnemyState::Rescued);
    EXPECT_EQ(played(), (std::vector<std::string>{"rescued", "rescued"}));
    EXPECT_EQ(originalTransform(*s.heart), translate3d(-1, 0, 0));
}

TEST_F(EnemyRulesTest, RescuedEnemyStopsOnceOutsideTheArea) {
    Encounter s;
    s.player->life = 0;
    placeAt(*s.player, 100, 100);
    // The player has no lives and stands far away, so only the rescued drift runs. 9.9 + 1 × 2 ×
    // 0.1 = 10.1 is past the edge, so the next pass zeroes the direction and the enemy stays put.
    placeAt(*s.enemy, 9.9f, 0);
    s.enemy->state = EnemyState::Rescued;
    s.enemy->direction = {1, 0};
    s.step(1.0f, 0.1f);
    EXPECT_NEAR(position(*s.enemy)[0], 10.1f, 1e-5);
    s.step(1.1f, 0.1f);
    EXPECT_EQ(s.enemy->direction, (Vec2f{0, 0}));
    EXPECT_NEAR(position(*s.enemy)[0], 10.1f, 1e-5);
}

TEST_F(BulletRulesTest, FliesAndLeavesTheArea) {
    PlayerRef player = newPlayer();
    BulletRef bullet = newBullet();
    // 9.5 + 10 × 0.1 = 10.5. The bullet is still active after the pass that leaves the area and is
    // removed on the next pass.
    fire(*bullet, {9.5f, 0}, {1, 0});
    update(*bullet, *player, 0.1f);
    EXPECT_TRUE(bullet->active);
    EXPECT_NEAR(position(*bullet)[0], 10.5f, 1e-5);
    // Outside: removed, even with the player standing right there.
    placeAt(*player, 10.5f, 0);
    update(*bullet, *player, 0.1f);
    EXPECT_FALSE(bullet->active);
    EXPECT_TRUE(isHidden(*bullet));
    EXPECT_EQ(player->life, 3);
}

TEST_F(BulletRulesTest, HitsCostLivesUntilThePlayerDisappears) {
    PlayerRef player = newPlayer();
    BulletRef bullet = newBullet();
    // Each shot from -1.4 reaches -1.3 after 0.01 s without a hit, then -0.4 after 0.09 s more and
    // hits. Entries 1 and 3 of the sounds must be impact sounds at level 1.0, and the sixth must
    // be "die". The third hit also hides the player.
    for (int64_t lifeBefore : {3, 2, 1}) {
        fire(*bullet, {-1.4f, 0}, {1, 0});
        update(*bullet, *player, 0.01f);  // 1.3 away: no hit yet
        ASSERT_TRUE(bullet->active);
        update(*bullet, *player, 0.09f);
        EXPECT_FALSE(bullet->active);
        EXPECT_TRUE(isHidden(*bullet));
        EXPECT_EQ(player->life, lifeBefore - 1);
    }
    std::vector<std::string> sounds = played();
    ASSERT_EQ(sounds.size(), 6u);
    for (size_t i : {1, 3}) {
        EXPECT_TRUE(sounds[i] == "bullet-impact-1" || sounds[i] == "bullet-impact-2" ||
                    sounds[i] == "bullet-impact-3")
            << sounds[i];
        EXPECT_FLOAT_EQ(soundLevel(i), 1.0f);
    }
    EXPECT_EQ(sounds[5], "die");
    EXPECT_TRUE(isHidden(*player));

    // Without lives nothing hits: the bullet flies on through the centre.
    fire(*bullet, {-0.1f, 0}, {1, 0});
    update(*bullet, *player, 0.01f);
    EXPECT_TRUE(bullet->active);
    EXPECT_EQ(player->life, 0);
}

TEST_F(BulletRulesTest, ImpactSoundsUseAllThree) {
    std::set<std::string> seen;
    // Each round builds a fresh player and bullet. At 0.2 from the centre the bullet hits even
    // with dt 0, and the last sound played is the randomly chosen impact. All three must appear
    // within 60 rounds.
    for (int i = 0; i < 60; ++i) {
        PlayerRef player = newPlayer();
        BulletRef bullet = newBullet();
        fire(*bullet, {0.2f, 0}, {1, 0});
        update(*bullet, *player, 0);
        seen.insert(played().back());
    }
    EXPECT_EQ(seen, (std::set<std::string>{"bullet-impact-1", "bullet-impact-2", "bullet-impact-3"}));
}

}  // namespace
