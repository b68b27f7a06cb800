/*
 * Registers three message handlers when the component is attached. Each looks up the engine at the
 * time of the message and captures nothing, so none holds a pointer that could go stale. The two
 * music handlers unpack a typed payload and print a warning when its type does not fit.
 */
#include "engine/EngineComponent.hpp"

#include "engine/Engine.hpp"
#include "engine/MusicPlayer.hpp"

#include <boost/any.hpp>
#include <cstdio>
#include <string>
#include <tuple>

namespace Vesk {

namespace {

void warnPayload(const char* message, const char* expected) {
    std::fprintf(stderr, "Warning: \"%s\" ignored: its payload is not %s\n", message, expected);
}

} // namespace

EngineComponent::EngineComponent() : Drovel::Component(componentName) {}

void EngineComponent::onAttached() {
    requestMessage("Vesk.Get.Engine", [](Drovel::Message& message) {
        if (Engine* engine = Engine::getSingleton())
            message.handle(engine);
    });
    requestMessage("Vesk.Music.Add", [](Drovel::Message& message) {
        Engine* engine = Engine::getSingleton();
        if (!engine)
            return;
        // any_cast to a pointer gives null unless the stored type matches exactly. A string
        // literal is stored as const char*, not std::string, so both are tried.
        if (const auto* file = boost::any_cast<std::string>(&message.payload))
            engine->getMusic().add(*file);
        else if (const auto* text = boost::any_cast<const char*>(&message.payload))
            engine->getMusic().add(*text);
        else
            warnPayload("Vesk.Music.Add", "a file name (std::string)");
    });
    requestMessage("Vesk.Music.Play", [](Drovel::Message& message) {
        Engine* engine = Engine::getSingleton();
        if (!engine)
            return;
        using Play = std::tuple<std::string, float, bool>;
        // The match is exact here too: a tuple holding a const char* or a double in place of the
        // string or float is ignored with a warning.
        if (const auto* play = boost::any_cast<Play>(&message.payload))
            engine->getMusic().play(std::get<0>(*play), std::get<1>(*play), std::get<2>(*play));
        else
            warnPayload("Vesk.Music.Play", "std::tuple<std::string, float, bool>");
    });
}

} // namespace Vesk
