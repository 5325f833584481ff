// The checks of the engine's renderer and frame calls, which come before any GPU work.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "orvelt/engine.hpp"
#include "orvelt/scene.hpp"
#include "orvelt/support/errors.hpp"

using namespace orvelt;

namespace {

std::string assertionOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const AssertionDefect& e) {
        return e.message();
    }
    return "no assertion failure";
}

Engine engineIn(EngineState state) {
    Engine engine;
    engine.state = state;
    return engine;
}

TEST(EngineFrameCalls, NeedTheStateRunningThenARenderer) {
    Scene scene = newScene("checks", newEntity("root"));
    struct Case {
        EngineState state;
        std::string render;
        std::string animate;
    };
    for (const Case& c : std::vector<Case>{
             {EngineState::Starting, "engine(115, 10) `engine.state == Running` ",
              "engine(122, 10) `engine.state == Running` "},
             {EngineState::Shutdown, "engine(115, 10) `engine.state == Running` ",
              "engine(122, 10) `engine.state == Running` "},
             {EngineState::Running, "engine(116, 10) `engine.renderer.isSome` ",
              "engine(123, 10) `engine.renderer.isSome` "},
         }) {
        Engine engine = engineIn(c.state);
        EXPECT_EQ(assertionOf([&] { renderScene(engine, scene); }), c.render) << toString(c.state);
        EXPECT_EQ(assertionOf([&] { updateAnimations(engine, scene, 0.1f); }), c.animate)
            << toString(c.state);
    }
}

TEST(EngineFrameCalls, AddSceneChecksTheTransformNameBeforeTheRenderer) {
    Scene scene = newScene("checks", newEntity("root"));
    std::vector<ShaderAttribute> inputs = {{.name = "position", .thetype = DataType::Vec3F32},
                                           {.name = "transform", .thetype = DataType::Mat4F32,
                                            .perInstance = true}};
    const std::string noRenderer = "engine(111, 10) `engine.renderer.isSome` ";
    Engine engine = engineIn(EngineState::Running);
    EXPECT_EQ(assertionOf([&] { addScene(engine, scene, inputs, {}, ""); }), noRenderer);
    EXPECT_EQ(assertionOf([&] { addScene(engine, scene, inputs, {}, "transform"); }), noRenderer);
    EXPECT_EQ(assertionOf([&] { addScene(engine, scene, inputs, {}, "Transform"); }),
              "engine(110, 10) `transformAttribute == \"\" or transformAttribute in vertexInput "
              "names` no vertex input is named \"Transform\"");
    EXPECT_EQ(assertionOf([&] { addScene(engine, scene, {}, {}, "position"); }).substr(0, 16),
              "engine(110, 10) ");
}

}  // namespace
