// One pass of the game's per-pass work on its own level, without a window: the player, the
// enemies and the active bullets through the game's rules, the health bar, the scene's
// animations advanced through the engine, and the heart hidden once it has risen. Beside
// it, interleaved pass by pass, a bare loop does the same arithmetic on plain arrays from
// the same state: the same matrix products per entity, the same animation blends, the
// settings as plain numbers and no sounds. Reports µs per pass.
//
// The engine's key state is set directly and the mixer has no thread, so the sounds the
// rules start stay queued. When the player has lost every life, the player and the
// enemies are put back as the R key does, outside the timed passes.
//
// Run by hand: build/release/bench/scene_update

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "lumifray/objects.hpp"
#include "lumifray/rules.hpp"
#include "orvelt/audio.hpp"
#include "orvelt/engine.hpp"
#include "orvelt/settings.hpp"
#include "orvelt/support/random.hpp"
#include "report.hpp"

namespace {

using namespace orvelt;
using namespace lumifray;
using Clock = std::chrono::steady_clock;

// Game time grows by this step before every pass, so 60 blocks of 2000 passes cover 120 seconds of
// it.
constexpr float DT = 0.001f;  // one pass of game time, as the loop sees it while rendering
constexpr int PASSES_PER_BLOCK = 2000;
// Each block's pass times are summed and divided by the passes; the figures kept are the lowest
// such averages over all blocks.
constexpr int BLOCKS = 60;

// The game's shipped values.
struct Settings {
    // The same numbers are written to settings.ini for the game's rules and handed to barePass
    // directly, so both sides see equal values.
    int64_t life = 5;
    double playerSpeed = 7.0;
    double maxX = 12.0;
    double maxY = 8.0;
    double detection = 5.0;
    double enemySpeed = 2.0;
    double hugging = 1.5;
    double targeting = 1.2;
    double bulletSpeed = 9.0;
};

void writeSettings(const Settings& s) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // loadSettings reads the file.
    std::ofstream(configRoot() + "/settings.ini")
        << "[player]\nlife = " << s.life << "\nmaxspeed = " << s.playerSpeed << "\n"
        << "[level]\nmax_area_x = " << s.maxX << "\nmax_area_y = " << s.maxY << "\n"
        << "[enemy]\ndetection_range = " << s.detection << "\nmaxspeed = " << s.enemySpeed
        << "\nhugging_distance = " << s.hugging << "\ntargeting_time = " << s.targeting << "\n"
        << "[bullet]\nmaxspeed = " << s.bulletSpeed << "\n"
        << "[video]\nfps = 60.0\n";
    loadSettings();
}

// ---- The project: the game's own calls, in the order of its loop ----

void projectPass(World& level, float time, float dt) {
    // A player at zero life is still updated; barePass keeps the same test on w.life >= 0.
    if (level.player->life >= 0) update(*level.player, dt);
    for (const auto& enemy : level.enemies) {
        update(*enemy, *level.player, level.bullets, *level.heart, time, dt);
    }
    for (const auto& bullet : level.bullets) {
        if (bullet->active) update(*bullet, *level.player, dt);
    }
    // The bar's width follows the life count: with 5 lives it is scaled by 5 along x and 0.7 along
    // y.
    setTransform(*level.health, translate3d(0, -9, 0) *
                                    scale3d(static_cast<float>(level.player->life), 0.7f, 1));
    updateAnimations(lumifray::engine, level.scene, dt);
    // While the heart's "ascend" animation plays, the heart keeps its transform; once it stops,
    // the heart is set to Hidden every pass.
    if (!playing(*borrowComponent<EntityAnimation>(*level.heart, "ascend"))) {
        setTransform(*level.heart, Hidden);
    }
}

// ---- The bare loop: the same arithmetic on plain arrays ----

struct M4 {
    // Row-major: translation puts x in m[3] and y in m[7], which is where at() and distance() read
    // positions.
    float m[16];
};

// r[i][j] is the sum over k of a[i][k] * b[k][j], 64 multiply-adds per product.
inline M4 mul(const M4& a, const M4& b) {
    M4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i * 4 + k] * b.m[k * 4 + j];
            r.m[i * 4 + j] = s;
        }
    return r;
}

inline M4 translation(float x, float y) {
    return M4{{1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, 0, 0, 0, 0, 1}};
}

inline M4 scaling(float x, float y) { return M4{{x, 0, 0, 0, 0, y, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

// Holds at most 8 keyframes, so snapshot needs every animation to have n <= 8; the playing state
// mirrors the engine player's fields.
struct BareAnimation {
    int n = 0;
    float times[8];
    M4 values[8];
    float duration = 0;
    int64_t iterations = 0;
    float time = 0;
    bool playing = false;
    int64_t direction = 1;
    int64_t iteration = 0;
    M4 value;
};

struct BareEntity {
    M4 local;
    // Indexes into BareWorld::animations; current() multiplies animationCount entries from here.
    int firstAnimation = 0;  // its animations, in the order they multiply in
    int animationCount = 0;
};

struct BareEnemy {
    int entity = 0;
    int walking = 0;
    int targeting = 0;
    float dx = 0, dy = 0;
    EnemyState state = EnemyState::Walking;
    float targetingStart = 0;
};

struct BareBullet {
    int entity = 0;
    bool active = false;
    float dx = 0, dy = 0;
};

// Every int here is an index into entities, or for ascend into animations; snapshot rebuilds all
// of them.
struct BareWorld {
    std::vector<BareEntity> entities;  // in tree order
    std::vector<BareAnimation> animations;  // in tree order, each entity's in table order
    std::vector<BareEnemy> enemies;
    std::vector<BareBullet> bullets;
    int player = 0, health = 0, heart = 0, ascend = 0;
    int64_t life = 0;
    // The bare loop's own random state, advanced only by bareRandomDirection.
    uint64_t seed = 1;
};

M4 bareOf(const Mat4& m) {
    M4 r;
    // Copies the 16 elements in the Mat4's own index order, so the row-major reading of M4 holds
    // only if Mat4 uses it too.
    for (int i = 0; i < 16; ++i) r.m[i] = m[static_cast<size_t>(i)];
    return r;
}

// Copies the level's state into plain arrays; not timed.
void snapshot(const World& level, BareWorld& w) {
    // Run before every pass, so the bare loop always starts from the engine's state and none of
    // its own changes carry over.
    w.entities.clear();
    w.animations.clear();
    w.enemies.clear();
    w.bullets.clear();
    // Records the current size of animations as firstAnimation before appending, then returns the
    // entity's index.
    auto addEntity = [&](const Entity& e) {
        BareEntity be{bareOf(e.transform), static_cast<int>(w.animations.size()), 0};
        for (const auto& a : e.components.animations()) {
            BareAnimation ba;
            const auto& p = a->player;
            ba.n = static_cast<int>(p.animation.keyframes.size());
            for (int i = 0; i < ba.n; ++i) {
                ba.times[i] = p.animation.keyframes[static_cast<size_t>(i)].timestamp;
                ba.values[i] = bareOf(p.animation.keyframes[static_cast<size_t>(i)].value);
            }
            ba.duration = p.animation.duration;
            ba.iterations = p.animation.iterations;
            ba.time = p.currentTime;
            ba.playing = p.playing;
            ba.direction = p.currentDirection;
            ba.iteration = p.currentIteration;
            ba.value = bareOf(p.currentValue);
            w.animations.push_back(ba);
            be.animationCount += 1;
        }
        w.entities.push_back(be);
        return static_cast<int>(w.entities.size()) - 1;
    };
    // Counts only EntityAnimation entries, skipping null ones, so the result is firstAnimation
    // plus the number of animations before the named one; -1 if the name is absent.
    auto animationNamed = [&](const Entity& e, int index, const std::string& name) {
        int k = w.entities[static_cast<size_t>(index)].firstAnimation;
        for (const auto& entry : e.components) {
            if (!entry.value || entry.value->kind != ComponentKind::EntityAnimation) continue;
            if (entry.key == name) return k;
            ++k;
        }
        return -1;
    };
    // Order is root, enemies, player, bullets, heart, health, so index 0 is always the root.
    addEntity(*level.root);
    for (const auto& enemy : level.enemies) {
        BareEnemy be;
        be.entity = addEntity(*enemy);
        be.walking = animationNamed(*enemy, be.entity, "walking");
        be.targeting = animationNamed(*enemy, be.entity, "targeting");
        be.dx = enemy->direction[0];
        be.dy = enemy->direction[1];
        be.state = enemy->state;
        be.targetingStart = enemy->targetingStart;
        w.enemies.push_back(be);
    }
    w.player = addEntity(*level.player);
    w.life = level.player->life;
    for (const auto& bullet : level.bullets) {
        w.bullets.push_back({addEntity(*bullet), bullet->active, bullet->direction[0],
                             bullet->direction[1]});
    }
    w.heart = addEntity(*level.heart);
    w.ascend = animationNamed(*level.heart, w.heart, "ascend");
    w.health = addEntity(*level.health);
}

// An animation that is not playing adds nothing; the playing ones multiply onto the local matrix
// in table order.
M4 current(const BareWorld& w, int e) {
    const BareEntity& be = w.entities[static_cast<size_t>(e)];
    M4 m = be.local;
    for (int i = 0; i < be.animationCount; ++i) {
        const BareAnimation& a = w.animations[static_cast<size_t>(be.firstAnimation + i)];
        if (a.playing) m = mul(m, a.value);
    }
    return m;
}

struct XY {
    float x, y;
};

XY at(const BareWorld& w, int e) {
    M4 m = current(w, e);
    return {m.m[3], m.m[7]};
}

float distance(const BareWorld& w, int a, int b) {
    M4 ma = current(w, a);
    M4 mb = current(w, b);
    // Includes z, unlike at(), so the distance is three-dimensional.
    float x = ma.m[3] - mb.m[3], y = ma.m[7] - mb.m[7], z = ma.m[11] - mb.m[11];
    return std::sqrt(x * x + y * y + z * z);
}

XY unit(float x, float y) {
    float l = std::sqrt(x * x + y * y);
    // A zero-length vector gives (0, 0) instead of dividing by zero.
    return l == 0 ? XY{0, 0} : XY{x / l, y / l};
}

// Computed in double and narrowed last: dx 1, speed 9, dt 0.001 gives a step of 0.009.
M4 stepOf(float dx, float dy, double speed, float dt) {
    return translation(static_cast<float>(static_cast<double>(dx) * speed * dt),
                       static_cast<float>(static_cast<double>(dy) * speed * dt));
}

XY bareRandomDirection(BareWorld& w) {
    w.seed = w.seed * 6364136223846793005ull + 1442695040888963407ull;
    // The top 53 bits of the seed become a value in [0, 1), scaled to [0, 6.283185...); its cosine
    // and sine form a unit vector.
    double b = static_cast<double>(w.seed >> 11) * 0x1.0p-53 * 6.283185307179586;
    return {static_cast<float>(std::cos(b)), static_cast<float>(std::sin(b))};
}

void rewind(BareAnimation& a) {
    a.time = 0;
    a.direction = 1;
    // The iteration count starts over at the animation's full count.
    a.iteration = a.iterations;
}

// Steps at most one duration per call; crossing the duration uses up an iteration, and iterations
// == 0 never stops playing.
void advance(BareAnimation& a, float dt) {
    if (a.playing) {
        a.time += static_cast<float>(a.direction) * std::min(dt, a.duration);
        if (std::fabs(a.time) > a.duration) {
            a.iteration -= 1;
            if (a.iteration <= 0 && a.iterations != 0) {
                a.playing = false;
                rewind(a);
            } else {
                a.time -= a.duration;
            }
        }
    }
    // t is the elapsed fraction; fabs covers a negative time when direction is -1.
    float t = std::fabs(a.time) / a.duration;
    int i = a.n - 1;
    // Finds the first keyframe later than t: with times 0, 0.5, 1 and t = 0.25, i = 1 and e = 0.25
    // / 0.5 = 0.5; past all keyframes i stays n - 1.
    for (int j = 0; j + 1 < a.n; ++j) {
        if (a.times[j] > t) {
            i = j;
            break;
        }
    }
    // Keeps i - 1 a valid index, which needs n >= 2.
    if (i == 0) i = 1;
    float e = (t - a.times[i - 1]) / (a.times[i] - a.times[i - 1]);
    for (int k = 0; k < 16; ++k) {
        a.value.m[k] = a.values[i].m[k] * e + a.values[i - 1].m[k] * (1.0f - e);
    }
}

void barePass(BareWorld& w, const Settings& s, float time, float dt) {
    // The player: no key held, so it stands; its step is still taken.
    if (w.life >= 0) {
        BareEntity& p = w.entities[static_cast<size_t>(w.player)];
        // The step with dx = dy = 0 changes nothing, but its product is still paid for, and the
        // local matrix takes on the playing animations.
        p.local = mul(current(w, w.player), stepOf(0, 0, s.playerSpeed, dt));
    }
    for (BareEnemy& e : w.enemies) {
        // Detection needs a living player within detection range, e.g. range 5 and distance 4.9.
        bool detected = w.life > 0 && s.detection >= static_cast<double>(distance(w, e.entity, w.player));
        switch (e.state) {
            case EnemyState::Targeting:
                if (detected) {
                    e.dx = e.dy = 0;
                    // After 1.2 seconds in range, the first inactive bullet is fired;
                    // targetingStart restarts even when no bullet was free.
                    if (static_cast<double>(time - e.targetingStart) >= s.targeting) {
                        for (BareBullet& b : w.bullets) {
                            if (b.active) continue;
                            XY from = at(w, e.entity);
                            XY to = at(w, w.player);
                            XY aim = unit(to.x - from.x, to.y - from.y);
                            // The bullet starts at the enemy's position and flies along the unit
                            // vector to the player.
                            w.entities[static_cast<size_t>(b.entity)].local = translation(from.x, from.y);
                            b.active = true;
                            b.dx = aim.x;
                            b.dy = aim.y;
                            BareAnimation& t = w.animations[static_cast<size_t>(e.targeting)];
                            t.playing = false;
                            // Stopped, rewound and started again, so the targeting animation
                            // restarts from its first keyframe.
                            rewind(t);
                            t.playing = true;
                            break;
                        }
                        e.targetingStart = time;
                    }
                } else {
                    // Out of range, the enemy walks off in a new random direction with its walking
                    // animation on.
                    e.state = EnemyState::Walking;
                    XY d = bareRandomDirection(w);
                    e.dx = d.x;
                    e.dy = d.y;
                    w.animations[static_cast<size_t>(e.walking)].playing = true;
                    BareAnimation& t = w.animations[static_cast<size_t>(e.targeting)];
                    t.playing = false;
                    rewind(t);
                }
                break;
            case EnemyState::Rescued: {
                XY p = at(w, e.entity);
                // A rescued enemy stops moving once it is outside the area in either axis.
                if (-s.maxX > p.x || p.x > s.maxX) e.dx = e.dy = 0;
                if (-s.maxY > p.y || p.y > s.maxY) e.dx = e.dy = 0;
                break;
            }
            case EnemyState::Walking: {
                XY p = at(w, e.entity);
                // Bounces by sign only: at x = 12.1 with maxX 12, dx becomes -|dx|.
                if (-s.maxX > p.x) e.dx = std::fabs(e.dx);
                if (p.x > s.maxX) e.dx = -std::fabs(e.dx);
                if (-s.maxY > p.y) e.dy = std::fabs(e.dy);
                if (p.y > s.maxY) e.dy = -std::fabs(e.dy);
                if (detected) {
                    e.state = EnemyState::Targeting;
                    e.targetingStart = time;
                    w.animations[static_cast<size_t>(e.walking)].playing = false;
                    w.animations[static_cast<size_t>(e.targeting)].playing = true;
                }
                break;
            }
        }
        // No key is pressed, so the rescue goes no further than its distance.
        volatile bool near = s.hugging >= static_cast<double>(distance(w, e.entity, w.player));
        (void)near;
        BareEntity& be = w.entities[static_cast<size_t>(e.entity)];
        // Enemies multiply their step onto the local matrix, not onto current() as the player and
        // bullets do.
        be.local = mul(be.local, stepOf(e.dx, e.dy, s.enemySpeed, dt));
    }
    for (BareBullet& b : w.bullets) {
        if (!b.active) continue;
        BareEntity& be = w.entities[static_cast<size_t>(b.entity)];
        XY p = at(w, b.entity);
        // A bullet outside the area gets an all-zero matrix and turns inactive without moving.
        if (p.x > s.maxX || -s.maxX > p.x || p.y > s.maxY || -s.maxY > p.y) {
            be.local = M4{};
            b.active = false;
            continue;
        }
        be.local = mul(current(w, b.entity), stepOf(b.dx, b.dy, s.bulletSpeed, dt));
        // A hit within 0.5 costs one life; at zero lives the player's matrix is zeroed too.
        if (distance(w, b.entity, w.player) <= 0.5f && w.life > 0) {
            be.local = M4{};
            b.active = false;
            w.life -= 1;
            if (w.life <= 0) w.entities[static_cast<size_t>(w.player)].local = M4{};
        }
    }
    w.entities[static_cast<size_t>(w.health)].local =
        mul(translation(0, -9), scaling(static_cast<float>(w.life), 0.7f));
    // Every animation is advanced, playing or not, since advance recomputes its value either way.
    for (BareAnimation& a : w.animations) advance(a, dt);
    if (!w.animations[static_cast<size_t>(w.ascend)].playing) {
        w.entities[static_cast<size_t>(w.heart)].local = M4{};
    }
}

// The settings reads the pass before makes from this state, made alone: the Part's rules
// read every setting afresh at each use, so they bound what the pass can cost.
double readSettingsOfAPass(const BareWorld& w) {
    // Mirrors the reads of one pass: with a living player, one walking enemy and no active bullet,
    // 3 + 5 = 8 reads.
    double sum = 0;
    if (w.life >= 0) {
        sum += setting<double>("settings.level.max_area_x");
        sum += setting<double>("settings.level.max_area_y");
        sum += setting<double>("settings.player.maxspeed");
    }
    for (const BareEnemy& e : w.enemies) {
        if (w.life > 0) sum += setting<double>("settings.enemy.detection_range");
        sum += setting<double>("settings.level.max_area_x");
        sum += setting<double>("settings.level.max_area_y");
        sum += setting<double>("settings.enemy.maxspeed");
        if (e.state == EnemyState::Targeting) sum += setting<double>("settings.enemy.targeting_time");
        sum += setting<double>("settings.enemy.hugging_distance");
    }
    for (const BareBullet& b : w.bullets) {
        if (!b.active) continue;
        sum += setting<double>("settings.level.max_area_x");
        sum += setting<double>("settings.level.max_area_y");
        sum += setting<double>("settings.bullet.maxspeed");
    }
    // The sum goes into the checksum, so the reads' results are used.
    return sum;
}

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

}  // namespace

int main() {
    Settings settings;
    writeSettings(settings);
    // The mixer exists and is set up, but no thread drains it.
    allocateMixer();
    initMixer(*mixer);
    for (const char* name : {"bullet-fired", "bullet-impact-1", "bullet-impact-2",
                             "bullet-impact-3", "die", "rescued"}) {
        // An empty SoundData under each name the rules may play.
        mixer->sounds.set(name, std::make_shared<SoundData>());
    }
    // A fixed random state, so the engine's random draws repeat from run to run.
    setRandomState({0x9e3779b97f4a7c15ull, 0x243f6a8885a308d3ull});
    lumifray::engine.state = EngineState::Running;
    lumifray::engine.renderer.emplace();

    World level = buildLevel();
    BareWorld bare;
    float time = 0;
    double project = std::numeric_limits<double>::infinity();
    double baseline = std::numeric_limits<double>::infinity();
    double reads = std::numeric_limits<double>::infinity();
    double checksum = 0;
    for (int block = 0; block < BLOCKS; ++block) {
        Clock::duration projectSum{}, bareSum{}, readsSum{};
        for (int pass = 0; pass < PASSES_PER_BLOCK; ++pass) {
            // Checked before the snapshot, so the bare loop starts from the reset state too.
            if (level.player->life <= 0) {
                reset(*level.player);
                for (const auto& enemy : level.enemies) reset(*enemy);
            }
            time += DT;
            // Snapshot and settings reads are kept outside both timed spans.
            snapshot(level, bare);
            auto r0 = Clock::now();
            checksum += readSettingsOfAPass(bare);
            readsSum += Clock::now() - r0;
            // In every pass the bare loop runs first and the game's pass second.
            auto t0 = Clock::now();
            barePass(bare, settings, time, DT);
            auto t1 = Clock::now();
            projectPass(level, time, DT);
            auto t2 = Clock::now();
            bareSum += t1 - t0;
            projectSum += t2 - t1;
            // entities[1] is the first enemy, or the player if there is none; its x position keeps
            // barePass's result in use.
            checksum += static_cast<double>(bare.entities[1].local.m[3]);
        }
        project = std::min(project, micros(projectSum) / PASSES_PER_BLOCK);
        baseline = std::min(baseline, micros(bareSum) / PASSES_PER_BLOCK);
        reads = std::min(reads, micros(readsSum) / PASSES_PER_BLOCK);
    }
    // Written to standard error, so it stays out of the table rows; e.g. project 10, reads 4,
    // baseline 2 prints a ratio of (10 - 4) / 2 = 3.
    std::fprintf(stderr,
                 "scene update: of %.3f µs per pass, the settings reads alone take %.3f µs; "
                 "the rest is %.2f times the bare loop (checksum %g)\n",
                 project, reads, (project - reads) / baseline, checksum);
    bench::printRow("scene update", project, baseline, "µs");
    return 0;
}
