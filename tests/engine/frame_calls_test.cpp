// The checks of the engine's renderer and frame calls, which come before any GPU work.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvelt/engine.hpp"
#include "orvelt/scene.hpp"
#include "testing/expected_errors.hpp"

using namespace orvelt;
using orvelt::testing::raised;

namespace {

// Only the state is set. The Running case failing on engine.renderer.isSome shows that a default
// Engine has no renderer.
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
    // The state is checked before the renderer. Starting and Shutdown report the state check even
    // though a renderer is also missing.
    for (const Case& c : std::vector<Case>{
             {EngineState::Starting, "AssertionDefect: engine(115, 10) `engine.state == Running` ",
              "AssertionDefect: engine(122, 10) `engine.state == Running` "},
             {EngineState::Shutdown, "AssertionDefect: engine(115, 10) `engine.state == Running` ",
              "AssertionDefect: engine(122, 10) `engine.state == Running` "},
             {EngineState::Running, "AssertionDefect: engine(116, 10) `engine.renderer.isSome` ",
              "AssertionDefect: engine(123, 10) `engine.renderer.isSome` "},
         }) {
        Engine engine = engineIn(c.state);
        EXPECT_EQ(raised([&] { renderScene(engine, scene); }), c.render) << toString(c.state);
        EXPECT_EQ(raised([&] { updateAnimations(engine, scene, 0.1f); }), c.animate)
            << toString(c.state);
    }
}

TEST(EngineFrameCalls, AddSceneChecksTheTransformNameBeforeTheRenderer) {
    Scene scene = newScene("checks", newEntity("root"));
    std::vector<ShaderAttribute> inputs = {{.name = "position", .thetype = DataType::Vec3F32},
                                           {.name = "transform", .thetype = DataType::Mat4F32,
                                            .perInstance = true}};
    const std::string noRenderer = "AssertionDefect: engine(111, 10) `engine.renderer.isSome` ";
    Engine engine = engineIn(EngineState::Running);
    // An empty transform name and a name found among the inputs both pass the first check and fail
    // only on the renderer.
    EXPECT_EQ(raised([&] { addScene(engine, scene, inputs, {}, ""); }), noRenderer);
    EXPECT_EQ(raised([&] { addScene(engine, scene, inputs, {}, "transform"); }), noRenderer);
    // Names are matched exactly, so "Transform" fails and the message quotes it.
    EXPECT_EQ(raised([&] { addScene(engine, scene, inputs, {}, "Transform"); }),
              "AssertionDefect: engine(110, 10) `transformAttribute == \"\" or transformAttribute in vertexInput "
              "names` no vertex input is named \"Transform\"");
    // With no inputs, even "position" names nothing. Only the prefix is compared because the
    // message ends with the name.
    EXPECT_EQ(raised([&] { addScene(engine, scene, {}, {}, "position"); }).substr(0, 33),
              "AssertionDefect: engine(110, 10) ");
}

}  // namespace
