/*
 * Registers the game's renderer, sounds and level with the global engine and mixer, then runs one
 * pass per loop until the engine stops running or Escape is held. Each pass advances game time by
 * the thread's processor time times a speed factor and handles the R, F11, F1 and F2 keys. It then
 * updates the player, the enemies and the active bullets, and renders only once enough processor
 * time has passed for the fps setting.
 */
#include "lumifray/game.hpp"

#include <time.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "lumifray/objects.hpp"
#include "lumifray/rules.hpp"
#include "lumifray/shaders.hpp"
#include "orvelt/audio.hpp"
#include "orvelt/engine.hpp"
#include "orvelt/settings.hpp"
#include "orvelt/support/errors.hpp"
#include "orvelt/support/random.hpp"
#include "orvelt/vulkan/renderpass.hpp"

namespace lumifray {

using namespace orvelt;

namespace {

struct SoundFile {
    const char* name;
    const char* file;
};

constexpr SoundFile SOUNDS[] = {
    {"music", "music.ogg"},
    {"bullet-fired", "bullet_fired.ogg"},
    {"bullet-impact-1", "bullet_impact_1.ogg"},
    {"bullet-impact-2", "bullet_impact_2.ogg"},
    {"bullet-impact-3", "bullet_impact_3.ogg"},
    {"die", "player_die.ogg"},
    {"rescued", "rescued.ogg"},
    {"finish", "level_finished.ogg"},
};

}  // namespace

// Processor time, not wall time: time the thread spends waiting doesn't count, so game time and
// render pacing advance only while the loop works. For example, 3 s and 250000000 ns give 3.25.
double cpuTime() {
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) {
        throw OSError(std::string("cannot read the thread's processor time: ") +
                      std::strerror(errno));
    }
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::pair<std::vector<ShaderAttribute>, std::vector<ShaderAttribute>> initRenderer() {
    Device device = gpuDevice(engine);
    RenderPass renderPass = simpleForwardRenderPass(device, vertexCode(), fragmentCode(), 2,
                                                    VK_FORMAT_UNDEFINED,
                                                    Vec4f{0.01f, 0.01f, 0.01f, 1.0f});
    setRenderer(engine, renderPass);
    return {vertexInput(), {}};
}

void main() {
    randomize();
    auto [input, samplers] = initRenderer();
    hideSystemCursor(engine);
    fullscreen(engine, true);

    for (const SoundFile& sound : SOUNDS) loadSound(*mixer, sound.name, sound.file);
    addTrack(*mixer, "background", 0.5f);
    setLevel(*mixer, 0.7f);
    play(*mixer, "music", "background", true, 1.0f, true);

    World level = buildLevel();
    Scene& scene = level.scene;
    addScene(engine, scene, input, samplers, "transform");
    addShaderGlobal(scene, "perspective", Unit4f32);
    addShaderGlobal(scene, "view", scale3d(0.1f, 0.1f, 1));

    double last = cpuTime();
    double lastRender = last;
    float time = 0;
    float speed = 1.0f;
    bool fullscreenOn = true;
    bool finished = false;

    while (updateInputs(engine) == EngineState::Running) {
        if (keyIsDown(engine, Key::Escape)) break;
        double now = cpuTime();
        // Example: 0.02 s at speed 0.5, after one F1, gives dt 0.01.
        float dt = static_cast<float>((now - last) * static_cast<double>(speed));
        time += dt;

        // Read before the ||, so the update is taken every pass. The aspect is height over width,
        // for example 1080 / 1920 = 0.5625.
        bool configChanged = hadConfigUpdate();
        WindowSize window = size(getWindow(engine));
        if (configChanged || windowWasResized(engine)) {
            setShaderGlobal(scene, "perspective",
                            orthoWindowAspect(static_cast<float>(
                                static_cast<double>(window.height) /
                                static_cast<double>(window.width))));
        }

        // Bullets, the heart and the finished flag are left as they are.
        if (keyWasPressed(engine, Key::R)) {
            reset(*level.player);
            for (const auto& enemy : level.enemies) reset(*enemy);
        }
        if (keyWasPressed(engine, Key::F11)) {
            fullscreenOn = !fullscreenOn;
            fullscreen(engine, fullscreenOn);
        }
        if (keyWasPressed(engine, Key::F1)) speed = 0.5f * speed;
        if (keyWasPressed(engine, Key::F2)) speed = speed * 2;

        if (level.player->life >= 0) update(*level.player, dt);
        int64_t count = 0;
        for (const auto& enemy : level.enemies) {
            // Counted before the update, so the music stops one pass after the last rescue.
            if (enemy->state != EnemyState::Rescued) count += 1;
            update(*enemy, *level.player, level.bullets, *level.heart, time, dt);
        }
        // finished is never cleared, so the music stops and the finish sound plays a single time.
        if (count == 0 && !finished) {
            stop(*mixer, "background");
            play(*mixer, "finish", "", false, 0.85f, false);
            finished = true;
        }
        for (const auto& bullet : level.bullets) {
            if (bullet->active) update(*bullet, *level.player, dt);
        }

        // The bar is life units wide and 0.7 high at y = -9; with no lives it has no width.
        setTransform(*level.health, translate3d(0, -9, 0) *
                                        scale3d(static_cast<float>(level.player->life), 0.7f, 1));
        updateAnimations(engine, scene, dt);
        // The heart shows only while its ascend animation plays.
        if (!playing(*borrowComponent<EntityAnimation>(*level.heart, "ascend"))) {
            setTransform(*level.heart, Hidden);
        }

        // Read each pass, so a new fps applies at once. At 60 a render waits for 1/60 ≈ 0.0167 s
        // of processor time, measured from the start of the pass that last rendered.
        double fps = setting<double>("settings.video.fps");
        if (cpuTime() - lastRender >= 1 / fps) {
            renderScene(engine, scene);
            lastRender = now;
        }
        last = now;
    }
}

}  // namespace lumifray
