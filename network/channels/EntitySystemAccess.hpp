#pragma once
// How the channel handlers reach the game: the entity system in the engine's service table, looked up
// at every call. Throws std::runtime_error when there is none, which drops the packet being handled.

namespace Drovel {
class EntitySystem;
}

namespace LUM::Network::Channels {

[[nodiscard]] Drovel::EntitySystem& findEntitySystem();

} // namespace LUM::Network::Channels
