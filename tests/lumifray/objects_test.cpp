/*
 * Checks what the game objects look like when built and after reset, using the GameTest fixture.
 * buildLevel is checked for its tree and the starting state of each object, newHeart for its
 * ascend animation, reset for where it puts enemies and players, and the constructors for failing
 * on missing settings. Settings are read when an object is built or reset, so each test calls
 * writeSettings before the newX, buildLevel or reset call that should see the values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "game_fixture.hpp"
#include "orvelt/core/color.hpp"

using namespace orvelt;
using namespace lumifray;
using namespace gametest;

namespace {

using ObjectsTest = GameTest;

std::shared_ptr<EntityAnimation> anim(const Entity& e, const char* name) {
    return getComponent<EntityAnimation>(e, name);
}

// Returns the largest |x| or |y| over the mesh positions and ignores z, so 0.5 means the shape
// fits in a square from -0.5 to 0.5. An empty position list gives 0.
float maxAbsCoordinate(const Entity& e) {
    float m = 0;
    for (const Vec3f& p : *getMeshData<Vec3f>(*getComponent<Mesh>(e, "mesh"), "position")) {
        m = std::max({m, std::fabs(p[0]), std::fabs(p[1])});
    }
    return m;
}

TEST_F(ObjectsTest, LevelTreeHoldsEveryObjectInDrawOrder) {
    World level = buildLevel();
    EXPECT_EQ(level.scene.name, "Level 1");
    EXPECT_EQ(level.scene.root, level.root);
    // One child for each enemy and bullet, plus the player, heart and health bar. The whole list
    // is then compared in order: enemies, player, bullets, heart, health.
    ASSERT_EQ(level.root->children.size(), ENEMY_COUNT + 1 + BULLET_COUNT + 2);
    std::vector<EntityRef> expected(level.enemies.begin(), level.enemies.end());
    expected.push_back(level.player);
    expected.insert(expected.end(), level.bullets.begin(), level.bullets.end());
    expected.push_back(level.heart);
    expected.push_back(level.health);
    EXPECT_EQ(level.root->children, expected);

    EXPECT_EQ(level.player->name, "player");
    EXPECT_EQ(level.player->life, 3);
    EXPECT_EQ(transform(*level.player), Unit4);
    EXPECT_EQ(colors(*level.player).front(), hexToColorAlpha("FFFFFFFF"));
    EXPECT_FLOAT_EQ(maxAbsCoordinate(*level.player), 0.5f);

    for (const auto& bullet : level.bullets) {
        EXPECT_TRUE(isHidden(*bullet));
        EXPECT_EQ(position(*bullet), (Vec3f{0, 0, 0}));
        EXPECT_FALSE(bullet->active);
    }
    EXPECT_FLOAT_EQ(maxAbsCoordinate(*level.bullets[0]), 0.1f);
    EXPECT_EQ(colors(*level.bullets[0]).back(), hexToColorAlpha("232323FF"));

    // Hidden, although its animation already plays.
    EXPECT_TRUE(isHidden(*level.heart));
    EXPECT_TRUE(playing(*anim(*level.heart, "ascend")));
    auto heartMesh = getComponent<Mesh>(*level.heart, "mesh");
    EXPECT_EQ(heartMesh->indexType, MeshIndexType::Small);
    EXPECT_EQ(heartMesh->smallIndices.size(), 6u);
    EXPECT_EQ(getMeshData<Vec3f>(*heartMesh, "position")->at(0), (Vec3f{0, 0.25f, 0}));
    EXPECT_EQ(colors(*level.heart), std::vector<Vec4f>(8, hexToColorAlpha("FF8888FF")));

    EXPECT_EQ(colors(*level.health).front(), hexToColorAlpha("00FF0088"));
    EXPECT_EQ(level.health->children.size(), 0u);

    for (const auto& enemy : level.enemies) {
        EXPECT_EQ(enemy->state, EnemyState::Walking);
        EXPECT_TRUE(playing(*anim(*enemy, "walking")));
        EXPECT_FALSE(playing(*anim(*enemy, "targeting")));
        // Walking durations may differ between enemies but must stay within 0.3 to 0.5, while
        // targeting always lasts 1.0 with a single iteration.
        float walk = anim(*enemy, "walking")->player.animation.duration;
        EXPECT_GE(walk, 0.3f);
        EXPECT_LE(walk, 0.5f);
        EXPECT_EQ(anim(*enemy, "walking")->player.animation.iterations, 0);
        EXPECT_EQ(anim(*enemy, "targeting")->player.animation.duration, 1.0f);
        EXPECT_EQ(anim(*enemy, "targeting")->player.animation.iterations, 1);
    }
    // Each enemy has its own draws.
    EXPECT_NE(position(*level.enemies[0]), position(*level.enemies[1]));
}

TEST_F(ObjectsTest, HeartRisesOneUnitThenVanishes) {
    EntityRef heart = newHeart();
    placeAt(*heart, 2, 3);
    auto ascend = anim(*heart, "ascend");
    // y falls as the heart rises. Half a second moves it by 0.5/0.999 ≈ 0.5005, so the full unit
    // takes 0.999 s. A further 0.6 s, making 1.1 s in all, runs past that and stops the animation.
    update(*ascend, 0.5f);
    Vec3f half = position(*heart);
    EXPECT_FLOAT_EQ(half[0], 2);
    EXPECT_NEAR(half[1], 3 - 0.5 / 0.999, 1e-4);
    update(*ascend, 0.6f);
    EXPECT_FALSE(playing(*ascend));
}

// r is the larger extent: 10 for 10 x 5, 8 for 3 x 8. For "nan", atof gives NaN and the larger
// extent is 4. Every reset must land between r/2 and r from the centre. Only with 10 x 5 can |y|
// exceed my, because with 3 x 8 |y| ≤ d ≤ 8. A NaN my makes the comparison always false.
TEST_F(ObjectsTest, EnemyResetPlacesItBetweenHalfAndAllOfTheLargerExtent) {
    struct Case {
        const char* mx;
        const char* my;
        double r;
        bool startsOutside;  // possible at all above or below the area
    };
    for (Case c : {Case{"10", "5", 10, true}, Case{"3", "8", 8, false},
                   Case{"4", "nan", 4, false}}) {
        SCOPED_TRACE(std::string(c.mx) + " x " + c.my);
        writeSettings(with({{"level.max_area_x", c.mx}, {"level.max_area_y", c.my}}));
        EnemyRef enemy = newEnemy();
        bool outsideVertically = false;
        // Positions are random, so 300 resets are used both to catch a bad draw and, in the 10 x 5
        // case, to make at least one start above or below the area.
        for (int i = 0; i < 300; ++i) {
            // The enemy is put into the rescued state before each reset. reset must restore
            // Walking and red, leave targetingStart at 7 untouched, and record "color" as the last
            // changed attribute.
            enemy->state = EnemyState::Rescued;
            enemy->targetingStart = 7;
            recolor(*getComponent<Mesh>(*enemy, "mesh"), "FF8888FF");
            reset(*enemy);
            Vec3f p = position(*enemy);
            double d = std::hypot(p[0], p[1]);
            ASSERT_GE(d, 0.5 * c.r - 1e-4);
            ASSERT_LE(d, c.r + 1e-4);
            ASSERT_NEAR(length(enemy->direction), 1.0f, 1e-5);
            ASSERT_EQ(enemy->state, EnemyState::Walking);
            ASSERT_EQ(enemy->targetingStart, 7);
            ASSERT_EQ(colors(*enemy),
                      std::vector<Vec4f>(colors(*enemy).size(), hexToColorAlpha("FF0000FF")));
            ASSERT_EQ(getComponent<Mesh>(*enemy, "mesh")->changedAttributes.back(), "color");
            if (std::fabs(p[1]) > std::atof(c.my)) outsideVertically = true;
        }
        // A wide area lets enemies start above or below it.
        EXPECT_EQ(outsideVertically, c.startsOutside);
    }
}

TEST_F(ObjectsTest, PlayerResetRestoresCentreAndLives) {
    PlayerRef player = newPlayer();
    placeAt(*player, 4, -2);
    player->life = 1;
    // The life count comes from player.life as read during reset, so the player ends with 0, not 3
    // and not the 1 it had before.
    writeSettings(with({{"player.life", "0"}}));
    reset(*player);
    EXPECT_EQ(transform(*player), Unit4);
    EXPECT_EQ(player->life, 0);
}

TEST_F(ObjectsTest, MissingSettingFailsAtItsFirstRead) {
    // An empty value counts as missing, and the first read throws Exception from the constructor
    // that needs it.
    writeSettings(with({{"player.life", ""}}));
    EXPECT_THROW(newPlayer(), Exception);
    writeSettings(with({{"enemy.targeting_time", ""}}));
    EXPECT_THROW(newEnemy(), Exception);
    // Read only during play.
    writeSettings(with({{"bullet.maxspeed", ""}, {"enemy.detection_range", ""}}));
    EXPECT_NO_THROW(buildLevel());
}

}  // namespace
