/*
 * Goes from the engine singleton to its entity system service and treats a missing engine like a
 * missing service, so callers get a reference they need not test.
 */
#include "network/channels/EntitySystemAccess.hpp"

#include "engine/Engine.hpp"
#include "runtime/EntitySystem.hpp"

#include <stdexcept>

namespace LUM::Network::Channels {

Drovel::EntitySystem& findEntitySystem() {
    const Vesk::Engine* engine = Vesk::Engine::getSingleton();
    auto* entitySystem = engine ? engine->getService<Drovel::EntitySystem>() : nullptr;
    if (!entitySystem)
        throw std::runtime_error("No entity system to hand the network message to");
    return *entitySystem;
}

} // namespace LUM::Network::Channels
