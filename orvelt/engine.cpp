#include "orvelt/engine.hpp"

#include <vector>

#include "orvelt/support/errors.hpp"

namespace orvelt {

namespace {

size_t bit(Key key) { return static_cast<size_t>(key); }
size_t bit(MouseButton button) { return static_cast<size_t>(button); }

}  // namespace

std::string toString(EngineState state) {
    switch (state) {
        case EngineState::Starting: return "Starting";
        case EngineState::Running: return "Running";
        case EngineState::Shutdown: return "Shutdown";
    }
    return std::to_string(static_cast<int>(state));
}

EngineState updateInputs(Engine& engine) {
    ORVELT_ASSERT(engine.state == EngineState::Starting || engine.state == EngineState::Running,
                  "engine(127, 10)", "engine.state in [Starting, Running]");

    engine.keyWasPressed.reset();
    engine.keyWasReleased.reset();
    engine.mouseWasPressed.reset();
    engine.mouseWasReleased.reset();
    engine.mouseWheel = 0;
    engine.mouseMove = Vec2f{};

    if (engine.state == EngineState::Starting) {
        // The first frame has no resize event to tell the game the window's size.
        engine.windowWasResized = true;
        if (auto position = getMousePosition(engine.window)) engine.mousePosition = *position;
    }

    bool quit = false;
    for (const Event& event : pendingEvents(engine.window)) {
        ++engine.eventsProcessed;
        if (engine.eventHandler) engine.eventHandler(engine, event);
        switch (event.eventType) {
            case EventType::Quit:
                quit = true;
                break;
            case EventType::ResizedWindow:
                engine.windowWasResized = true;
                break;
            case EventType::KeyPressed:
                engine.keyWasPressed.set(bit(event.key));
                engine.keyIsDown.set(bit(event.key));
                break;
            case EventType::KeyReleased:
                engine.keyWasReleased.set(bit(event.key));
                engine.keyIsDown.reset(bit(event.key));
                break;
            case EventType::MousePressed:
                engine.mouseWasPressed.set(bit(event.button));
                engine.mouseIsDown.set(bit(event.button));
                break;
            case EventType::MouseReleased:
                engine.mouseWasReleased.set(bit(event.button));
                engine.mouseIsDown.reset(bit(event.button));
                break;
            case EventType::MouseMoved: {
                Vec2f position = newVec2f(static_cast<float>(event.x), static_cast<float>(event.y));
                engine.mouseMove = position - engine.mousePosition;
                engine.mousePosition = position;
                break;
            }
            case EventType::MouseWheel:
                engine.mouseWheel = event.amount;
                break;
        }
    }

    if (engine.state == EngineState::Starting) engine.state = EngineState::Running;
    if (quit) {
        engine.state = EngineState::Shutdown;
        if (engine.exitHandler) engine.exitHandler(engine);
    }
    if (engine.windowWasResized && engine.resizeHandler) engine.resizeHandler(engine);
    return engine.state;
}

bool keyIsDown(const Engine& engine, Key key) { return engine.keyIsDown.test(bit(key)); }

bool keyWasPressed(const Engine& engine, Key key) { return engine.keyWasPressed.test(bit(key)); }

bool windowWasResized(const Engine& engine) { return engine.windowWasResized; }

NativeWindow getWindow(const Engine& engine) { return engine.window; }

}  // namespace orvelt
