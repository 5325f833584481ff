/*
 * Builds the game's objects and returns the player and the enemies to their starting state. Meshes
 * come from the engine's shape helpers or newMesh, and animations are Mat4 keyframe lists stored
 * as named components beside the mesh. Settings are read at each build or reset, so changes apply
 * from the next one. reset(Enemy) serves both newEnemy and the R key.
 */
#include "lumifray/objects.hpp"

#include <array>
#include <cmath>

#include "orvelt/animation.hpp"
#include "orvelt/core/color.hpp"
#include "orvelt/settings.hpp"
#include "orvelt/support/random.hpp"

namespace lumifray {

using namespace orvelt;

namespace {

constexpr const char* ENEMY_RED = "FF0000FF";

Keyframe<Mat4> linearKeyframe(float timestamp, const Mat4& value) {
    return keyframe(timestamp, value, Ease::Linear, Ease::None);
}

MeshRef meshOf(const Entity& entity) { return getComponent<Mesh>(entity, "mesh"); }

}  // namespace

// The enum is stored in a byte, so other values can reach here: 7 gives "7 (invalid data!)".
std::string toString(EnemyState state) {
    switch (state) {
        case EnemyState::Walking: return "Walking";
        case EnemyState::Targeting: return "Targeting";
        case EnemyState::Rescued: return "Rescued";
    }
    return std::to_string(static_cast<int>(state)) + " (invalid data!)";
}

// The length comes from the current colour data, so the replacement has exactly as many entries.
void recolor(Mesh& mesh, const std::string& hexColor) {
    uint32_t count = mesh.data["color"].len;
    updateMeshData(mesh, "color", std::vector<Vec4f>(count, hexToColorAlpha(hexColor)));
}

PlayerRef newPlayer() {
    auto player = newEntity<Player>("player", {{"mesh", circle(12, "FFFFFFFF", 1, 1)}});
    setTransform(*player, Unit4);
    player->life = setting<int64_t>("settings.player.life");
    return player;
}

void reset(Player& player) {
    setTransform(player, Unit4);
    player.life = setting<int64_t>("settings.player.life");
}

EnemyRef newEnemy() {
    auto enemy = newEntity<Enemy>("enemy", {{"mesh", rect(1, 1, ENEMY_RED)}});

    // The pulse from full size to 0.8 and back lasts 0.3 to 0.5 seconds, drawn per enemy so
    // enemies pulse out of step.
    auto walking = newEntityAnimation(newAnimation<Mat4>(
        {linearKeyframe(0, Unit4), linearKeyframe(0.5f, scale3d(0.8f, 0.8f, 1)),
         linearKeyframe(1, Unit4)},
        static_cast<float>(rand(0.2) + 0.3), AnimationDirection::Forward, 0));
    setComponent(enemy, "walking", walking);

    // One full turn in quarter steps, the last written as -π/2. Its length is targeting_time read
    // once here, so a later change reaches only enemies built after it.
    auto targeting = newEntityAnimation(newAnimation<Mat4>(
        {linearKeyframe(0, Unit4), linearKeyframe(0.25f, rotate3d(1.5707964f, Z)),
         linearKeyframe(0.5f, rotate3d(3.1415927f, Z)),
         linearKeyframe(0.75f, rotate3d(-1.5707964f, Z)), linearKeyframe(1, Unit4)},
        static_cast<float>(setting<double>("settings.enemy.targeting_time")),
        AnimationDirection::Forward, 1));
    setComponent(enemy, "targeting", targeting);

    start(*walking);
    reset(*enemy);
    return enemy;
}

void reset(Enemy& enemy) {
    // One radius, the larger extent, serves both axes. With 24 and 13.5, r = 24, and d = 0.25
    // places the enemy 18 from the centre, which may lie past the vertical bound until the walking
    // bounce turns it back.
    double mx = setting<double>("settings.level.max_area_x");
    double my = setting<double>("settings.level.max_area_y");
    double r = mx <= my ? my : mx;
    double a = rand(TAU);
    double d = rand(0.5);
    double s = (0.5 + d) * r;
    setTransform(enemy, translate3d(static_cast<float>(s * std::cos(a)),
                                    static_cast<float>(s * std::sin(a)), 0));
    enemy.state = EnemyState::Walking;
    double b = rand(TAU);
    enemy.direction = {static_cast<float>(std::cos(b)), static_cast<float>(std::sin(b))};
    recolor(*meshOf(enemy), ENEMY_RED);
}

BulletRef newBullet() {
    // Scaled into the vertex positions rather than the transform, so fire and remove can overwrite
    // the transform without losing the size.
    MeshRef mesh = circle(12, "232323FF", 1, 1);
    transform(*mesh, "position", scale3d(0.2f, 0.2f, 1));
    auto bullet = newEntity<Bullet>("bullet", {{"mesh", mesh}});
    setTransform(*bullet, Hidden);
    bullet->active = false;
    bullet->direction = {0, 0};
    return bullet;
}

EntityRef newHeart() {
    const std::vector<Vec3f> positions = {
        {0, 0.5f, 0},      {-0.4f, 0, 0},     {0, 0, 0},        {0.4f, 0, 0},
        {-0.3f, -0.25f, 0}, {-0.15f, -0.25f, 0}, {0.15f, -0.25f, 0}, {0.3f, -0.25f, 0}};
    // Every triangle has vertex 2, the origin, as a corner.
    const std::vector<std::array<int64_t, 3>> triangles = {
        {0, 1, 2}, {0, 2, 3}, {2, 1, 4}, {2, 4, 5}, {2, 6, 7}, {2, 7, 3}};
    MeshRef mesh = newMesh(positions, triangles,
                           std::vector<Vec4f>(positions.size(), hexToColorAlpha("FF8888FF")), {},
                           1, true);
    transform(*mesh, "position", scale3d(0.5f, 0.5f, 1));

    // Moves one unit up (−y, the way W moves the player) until 0.999 s, then takes the all-zero
    // Hidden matrix at 1 s, so the heart vanishes as the animation ends.
    auto ascend = newEntityAnimation(newAnimation<Mat4>(
        {linearKeyframe(0, Unit4), linearKeyframe(0.999f, translate3d(0, -1, 0)),
         linearKeyframe(1, Hidden)},
        1, AnimationDirection::Forward, 1));

    EntityRef heart = newEntity("heart", {{"mesh", mesh}, {"ascend", ascend}});
    start(*ascend);
    setTransform(*heart, Hidden);
    return heart;
}

EntityRef newHealthBar() { return newEntity("health", {{"mesh", rect(1, 1, "00FF0088")}}); }

World buildLevel() {
    World level;
    level.player = newPlayer();
    level.health = newHealthBar();
    level.enemies.resize(ENEMY_COUNT);
    level.bullets.resize(BULLET_COUNT);
    level.heart = newHeart();
    for (auto& enemy : level.enemies) enemy = newEnemy();
    for (auto& bullet : level.bullets) bullet = newBullet();
    level.root = newEntity("root");
    level.scene = newScene("Level 1", level.root);
    for (const auto& enemy : level.enemies) add(level.root, enemy);
    add(level.root, level.player);
    for (const auto& bullet : level.bullets) add(level.root, bullet);
    add(level.root, level.heart);
    add(level.root, level.health);
    return level;
}

}  // namespace lumifray
