// One registration: who asked, what to call, and where it sits in delivery order.
#pragma once

#include "runtime/Message.hpp"

#include <cstdint>

namespace Drovel {

class Component;

struct RequestEntry {
    Component* component = nullptr;
    RequestHandler handler;
    // Component requests only: the named component must be present when the entity is finalized.
    bool required = false;
    // Lower values are called first.
    std::int32_t priority = 0;
};

} // namespace Drovel
