/*
 * Passes the actors' sound calls to the engine's SoundEffects, looked up anew through sounds() on
 * each call so that no pointer is kept past the engine's life, and picks the footstep file for a
 * biome.
 */
#include "actors/ActorSounds.hpp"

#include "engine/Engine.hpp"
#include "engine/SoundEffects.hpp"
#include "world/AssetFiles.hpp"
#include "world/MapVocabulary.hpp"

namespace LUM::ActorSounds {

Vesk::SoundEffects* sounds() {
    Vesk::Engine* engine = Vesk::Engine::getSingleton();
    return engine ? &engine->getSounds() : nullptr;
}

void play(const char* file, Vesk::Math::Vector2 at) {
    if (Vesk::SoundEffects* effects = sounds()) {
        effects->play(file, at);
    }
}

void setListener(Vesk::Math::Vector2 position) {
    if (Vesk::SoundEffects* effects = sounds()) {
        effects->setListener(position);
    }
}

const char* stepSoundFor(unsigned biome) {
    switch (biome) {
    case Grass:
    case Forest:
        return AssetFiles::stepGrassSound;
    case Desert:
    case Beach:
        return AssetFiles::stepSandSound;
    case ShWater:
        return AssetFiles::stepWaterSound;
    default:
        // play() hands its file on unchecked, so callers must test for this null first.
        return nullptr;
    }
}

} // namespace LUM::ActorSounds
