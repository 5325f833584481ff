#pragma once
// The game's objects: the player, the enemies, the bullet pool, the heart and the health
// bar, how each is built with its mesh and animations, how the player and an enemy are
// put back to their starting condition, and the scene tree "Level 1" that holds them.
//
// An object is hidden by an all-zero transform: the renderer skips it, and its position
// reads (0, 0, 0).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orvelt/core/matrix.hpp"
#include "orvelt/core/vector.hpp"
#include "orvelt/mesh.hpp"
#include "orvelt/scene.hpp"

namespace lumifray {

enum class EnemyState : uint8_t { Walking = 0, Targeting = 1, Rescued = 2 };

struct Player : orvelt::Entity {
    int64_t life = 0;
};

struct Enemy : orvelt::Entity {
    // A unit vector or (0, 0); the speed is applied when moving.
    orvelt::Vec2f direction{};
    EnemyState state = EnemyState::Walking;
    // Game seconds at which the enemy began targeting or last fired.
    float targetingStart = 0;
};

struct Bullet : orvelt::Entity {
    // An inactive bullet is free for the next shot.
    bool active = false;
    orvelt::Vec2f direction{};
};

using PlayerRef = std::shared_ptr<Player>;
using EnemyRef = std::shared_ptr<Enemy>;
using BulletRef = std::shared_ptr<Bullet>;

inline constexpr orvelt::Mat4 Hidden{};
inline constexpr double TAU = 6.283185307179586;
inline constexpr size_t ENEMY_COUNT = 5;
inline constexpr size_t BULLET_COUNT = 100;

std::string toString(EnemyState state);

PlayerRef newPlayer();
// Back to the centre with full lives.
void reset(Player& player);

// Red, walking, placed by reset.
EnemyRef newEnemy();
// A random place between half and all of the larger area extent from the centre, walking
// in a random direction, red again. targetingStart and the animations stay as they are.
void reset(Enemy& enemy);

// Hidden and inactive.
BulletRef newBullet();

// Hidden, with its one-second "ascend" animation already playing.
orvelt::EntityRef newHeart();
// Its transform shows the lives; the main loop sets it every pass.
orvelt::EntityRef newHealthBar();

// Every value of the mesh's "color" attribute becomes the colour, marked changed.
void recolor(orvelt::Mesh& mesh, const std::string& hexColor);

struct World {
    PlayerRef player;
    orvelt::EntityRef health;
    orvelt::EntityRef heart;
    std::vector<EnemyRef> enemies;
    std::vector<BulletRef> bullets;
    orvelt::EntityRef root;
    orvelt::Scene scene;
};

// Builds the objects in their fixed order, so the random draws happen in that order too,
// and hangs them below the root in draw order: enemies, player, bullets, heart, health bar.
World buildLevel();

}  // namespace lumifray
