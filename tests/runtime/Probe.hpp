// A component for the runtime tests: its attach hook runs whatever the test gives it, and it keeps a
// shared log that handlers append to, so that call order is visible.
#pragma once

#include "runtime/Component.hpp"
#include "runtime/EntitySystem.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace Drovel::Testing {

class Probe final : public Component {
public:
    explicit Probe(std::string name, std::function<void(Probe&)> attached = {}, bool* deleted = nullptr)
        : Component(std::move(name)), attached(std::move(attached)), deleted(deleted) {}
    ~Probe() override {
        if (deleted)
            *deleted = true;
    }

    void onAttached() override {
        if (attached)
            attached(*this);
    }

    std::function<void(Probe&)> attached;
    bool* deleted;
};

// Makes, attaches and returns a probe on a fresh entity.
inline Probe* attachProbe(EntitySystem& system, const std::string& name,
                          std::function<void(Probe&)> attached = {}, EntityId entity = 0) {
    if (entity == 0)
        entity = system.createEntity();
    auto* probe = new Probe(name, std::move(attached));
    system.addComponent(entity, probe);
    return probe;
}

// A handler that appends a label to a log.
inline RequestHandler logTo(std::vector<std::string>& log, std::string label) {
    return [&log, label](Message&) {
        log.push_back(label);
    };
}

// The fixture of the runtime tests: an entity system and a log for handlers to write to. The log is
// declared first so that it outlives the notices the system sends while it is torn down.
class RuntimeTest : public ::testing::Test {
protected:
    std::vector<std::string> log;
    EntitySystem system{false};
};

// The text of the runtime error an operation throws, or a marker when it throws none.
template <class F> std::string errorOf(F&& operation) {
    try {
        operation();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

} // namespace Drovel::Testing
