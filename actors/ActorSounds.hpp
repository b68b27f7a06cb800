#pragma once
// The actors' way to the engine's sound effects: placed effects, the listener (the local player), and
// the footstep that belongs to a ground. Without an engine (a bare test world) nothing is played.

#include "engine/Vector2.hpp"

namespace Vesk {
class SoundEffects;
}

namespace LUM::ActorSounds {

// Null without an engine.
[[nodiscard]] Vesk::SoundEffects* sounds();

void play(const char* file, Vesk::Math::Vector2 at);
void setListener(Vesk::Math::Vector2 position);

// The footstep heard on a biome: grass (and forest floor), sand (desert and beach) or shallow water;
// null where nobody walks (deep water is swum, and off the map is nothing).
[[nodiscard]] const char* stepSoundFor(unsigned biome);

} // namespace LUM::ActorSounds
