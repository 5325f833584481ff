#pragma once
// The rules of play, one update per object and pass of the main loop. dt is the game time
// of the pass in seconds (processor time scaled by the game speed) and `time` the sum of
// all of them. Input comes from the game's engine, sounds go to the shared mixer's
// default track.

#include <vector>

#include "lumifray/objects.hpp"
#include "orvelt/core/vector.hpp"
#include "orvelt/engine.hpp"

namespace lumifray {

// The game's one engine object; only the main thread touches it.
extern orvelt::Engine engine;

// Moves with the arrow keys or W, A, S and D, at the same speed diagonally; a key that
// points out of the play area does nothing once the player is past that edge.
void update(Player& player, float dt);

// Walks, notices the player, aims and shoots, or drifts away once rescued; Space or Delete
// within the hugging distance rescues it.
void update(Enemy& enemy, const Player& player, const std::vector<BulletRef>& bullets,
            orvelt::Entity& heart, float time, float dt);

void fire(Bullet& bullet, orvelt::Vec2f from, orvelt::Vec2f direction);
// The heart rises from the enemy.
void hug(const Enemy& enemy, orvelt::Entity& heart);
// Hidden and free again.
void remove(Bullet& bullet);

// For active bullets only: flies on, leaves the area or hits the player.
void update(Bullet& bullet, Player& player, float dt);

}  // namespace lumifray
