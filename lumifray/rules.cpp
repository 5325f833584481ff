/*
 * Applies the game's rules for one pass to the player, an enemy or a bullet, reading the settings
 * on each call so edits apply at once. Each object moves by a translation of speed × dt multiplied
 * onto its transform. Enemies switch between walking, targeting and rescued; targeting takes the
 * first inactive bullet, a rescue moves the heart and replays its ascend, and remove hands a
 * bullet back to the pool. The program's main assigns engine.
 */
#include "lumifray/rules.hpp"

#include <cmath>
#include <string>

#include "orvelt/audio.hpp"
#include "orvelt/scene.hpp"
#include "orvelt/settings.hpp"
#include "orvelt/support/random.hpp"

namespace lumifray {

using namespace orvelt;

Engine engine;

namespace {

// Comparisons with settings widen the 32-bit coordinates and distances to 64 bits.
double distance(const Entity& a, const Entity& b) {
    return static_cast<double>(length(position(a) - position(b)));
}

EntityAnimation& animation(const Entity& entity, const std::string& name) {
    return *borrowComponent<EntityAnimation>(entity, name);
}

void playOnce(const std::string& sound, float level) { play(*mixer, sound, "", false, level, false); }

bool held(Key a, Key b) { return keyIsDown(engine, a) || keyIsDown(engine, b); }

// One step of speed × dt along v, the products in 64-bit floats in that order.
Mat4 step(Vec2f v, double speed, float dt) {
    // Example: v (0.6, 0.8), speed 2.5 and dt 0.02 move by (0.03, 0.04).
    return translate3d(static_cast<float>(static_cast<double>(v[0]) * speed * dt),
                       static_cast<float>(static_cast<double>(v[1]) * speed * dt), 0);
}

Vec2f randomDirection() {
    double b = rand(TAU);
    return {static_cast<float>(std::cos(b)), static_cast<float>(std::sin(b))};
}

}  // namespace

void update(Player& player, float dt) {
    double mx = setting<double>("settings.level.max_area_x");
    double my = setting<double>("settings.level.max_area_y");
    // Nothing moves the player between these tests, so its position is read once.
    const Vec3f at = position(player);
    Vec2f v{0, 0};
    // Each key counts only while the player is inside that bound, tested before the move, so a
    // step can carry it slightly past. Normalizing keeps diagonals at full speed: A with W gives
    // about (-0.707, -0.707).
    if (held(Key::A, Key::Left) && at[0] > -mx) v = v - Vec2f{1, 0};
    if (held(Key::D, Key::Right) && at[0] < mx) v = v + Vec2f{1, 0};
    if (held(Key::W, Key::Up) && at[1] > -my) v = v - Vec2f{0, 1};
    if (held(Key::S, Key::Down) && at[1] < my) v = v + Vec2f{0, 1};
    v = normalized(v);
    double s = setting<double>("settings.player.maxspeed");
    setTransform(player, transform(player) * step(v, s, dt));
}

void update(Enemy& enemy, const Player& player, const std::vector<BulletRef>& bullets,
            Entity& heart, float time, float dt) {
    bool detected = false;
    // A player without lives is never detected, which also sends targeting enemies back to
    // walking. The range test includes its edge.
    if (player.life > 0) {
        detected = setting<double>("settings.enemy.detection_range") >= distance(enemy, player);
    }
    double mx = setting<double>("settings.level.max_area_x");
    double my = setting<double>("settings.level.max_area_y");
    double s = setting<double>("settings.enemy.maxspeed");

    switch (enemy.state) {
        case EnemyState::Targeting:
            if (detected) {
                enemy.direction = {0, 0};
                double t = setting<double>("settings.enemy.targeting_time");
                // With 0.8 and a start at 10.0, the shot comes on the first pass at time 10.8 or
                // later. The start moves on even when every bullet is in flight, so a full pool
                // costs that shot.
                if (time - enemy.targetingStart >= t) {
                    for (const auto& bullet : bullets) {
                        if (bullet->active) continue;
                        Vec3f at = position(enemy);
                        Vec3f aim = normalized(position(player) - at);
                        fire(*bullet, {at[0], at[1]}, {aim[0], aim[1]});
                        EntityAnimation& targeting = animation(enemy, "targeting");
                        reset(targeting);
                        start(targeting);
                        break;
                    }
                    enemy.targetingStart = time;
                }
            } else {
                // Losing the player means a fresh random direction and the walking pulse again.
                enemy.state = EnemyState::Walking;
                enemy.direction = randomDirection();
                start(animation(enemy, "walking"));
                reset(animation(enemy, "targeting"));
            }
            break;
        case EnemyState::Rescued: {
            // Drifts until it has left the play area, then stays there.
            const Vec3f at = position(enemy);
            // Each axis zeroes the direction alone, so the enemy halts just past whichever bound
            // it crosses first.
            if (-mx > at[0] || at[0] > mx) enemy.direction = {0, 0};
            if (-my > at[1] || at[1] > my) enemy.direction = {0, 0};
            break;
        }
        case EnemyState::Walking: {
            // Turning changes only the direction, so the position is read once.
            const Vec3f at = position(enemy);
            // Only the sign changes, toward the inside, so the direction keeps its length.
            if (-mx > at[0]) enemy.direction[0] = std::fabs(enemy.direction[0]);
            if (at[0] > mx) enemy.direction[0] = -std::fabs(enemy.direction[0]);
            if (-my > at[1]) enemy.direction[1] = std::fabs(enemy.direction[1]);
            if (at[1] > my) enemy.direction[1] = -std::fabs(enemy.direction[1]);
            // The direction is kept; the targeting branch clears it from the next update on.
            if (detected) {
                enemy.state = EnemyState::Targeting;
                enemy.targetingStart = time;
                stop(animation(enemy, "walking"));
                start(animation(enemy, "targeting"));
            }
            break;
        }
    }

    // The rescue ignores the lives: a player without lives is hidden at the centre.
    if (setting<double>("settings.enemy.hugging_distance") >= distance(enemy, player) &&
        (keyWasPressed(engine, Key::Space) || keyWasPressed(engine, Key::Delete)) &&
        enemy.state != EnemyState::Rescued) {
        // The rescued test stops a second press from replaying the sound and the heart. The new
        // direction points from the centre through the enemy.
        enemy.state = EnemyState::Rescued;
        Vec3f outward = normalized(position(enemy));
        enemy.direction = {outward[0], outward[1]};
        recolor(*borrowComponent<Mesh>(enemy, "mesh"), "FF8888FF");
        playOnce("rescued", 0.9f);
        hug(enemy, heart);
    }

    // The animations are never folded into the stored transform.
    setTransform(enemy, originalTransform(enemy) * step(enemy.direction, s, dt));
}

void fire(Bullet& bullet, Vec2f from, Vec2f direction) {
    setTransform(bullet, translate3d(from[0], from[1], 0));
    bullet.active = true;
    bullet.direction = direction;
    playOnce("bullet-fired", 0.8f);
}

// The main loop shows the heart only while ascend plays, so restarting it shows the heart here for
// that second.
void hug(const Enemy& enemy, Entity& heart) {
    Vec3f at = position(enemy);
    setTransform(heart, translate3d(at[0], at[1], 0));
    EntityAnimation& ascend = animation(heart, "ascend");
    reset(ascend);
    start(ascend);
}

// The main loop skips inactive bullets, and the next enemy to fire may take this one.
void remove(Bullet& bullet) {
    setTransform(bullet, Hidden);
    bullet.active = false;
}

void update(Bullet& bullet, Player& player, float dt) {
    double mx = setting<double>("settings.level.max_area_x");
    double my = setting<double>("settings.level.max_area_y");
    Vec3f at = position(bullet);
    // Tested before the move, so a bullet that leaves is removed on the following pass.
    if (at[0] > mx || -mx > at[0] || at[1] > my || -my > at[1]) {
        remove(bullet);
        return;
    }
    double s = setting<double>("settings.bullet.maxspeed");
    setTransform(bullet, transform(bullet) * step(bullet.direction, s, dt));

    // Tested after the move and only while lives remain, so the hidden player at the centre takes
    // no hits. From 3 lives a hit leaves 2 and plays an impact sound numbered from 1; from 1 life
    // a hit hides the player and plays die.
    if (length(position(bullet) - position(player)) <= 0.5f && player.life > 0) {
        remove(bullet);
        player.life -= 1;
        if (player.life > 0) {
            int64_t n = randInclusive(2) + 1;
            playOnce("bullet-impact-" + std::to_string(n), 1.0f);
        } else {
            setTransform(player, Hidden);
            playOnce("die", 1.0f);
        }
    }
}

}  // namespace lumifray
