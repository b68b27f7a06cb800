#pragma once
// A named start-up step of the engine: call(fn) runs fn with the engine at once, so that whatever the
// step registers exists before the caller goes on.

#include <functional>
#include <string>

namespace Vesk {

class Engine;

class Hook final {
public:
    Hook(Engine& engine, std::string name, std::string description);

    // Runs fn(engine) immediately; exceptions from fn reach the caller unchanged.
    void call(const std::function<void(Engine&)>& fn);

    [[nodiscard]] const std::string& getName() const { return name; }
    [[nodiscard]] const std::string& getDescription() const { return description; }
    [[nodiscard]] unsigned getCallCount() const { return callCount; }

private:
    Engine& engine;
    std::string name;
    std::string description;
    unsigned callCount = 0;
};

} // namespace Vesk
