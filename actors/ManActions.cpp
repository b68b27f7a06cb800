// What a character does besides walking: swinging an axe at a tree, and the local player's first
// place on the map.

#include "actors/ActorSounds.hpp"
#include "actors/Man.hpp"
#include "actors/ManMotion.hpp"
#include "runtime/Message.hpp"
#include "world/AssetFiles.hpp"
#include "world/Chunk.hpp"
#include "world/Physical.hpp"

#include <boost/any.hpp>

namespace LUM {

void Man::onChop(Drovel::Message& message) {
    const auto& foot = boost::any_cast<const Vesk::Math::Vector3&>(message.payload);
    const bool sameTree = swinging && foot.x == chopTarget.x && foot.y == chopTarget.y;
    chopTarget = foot;
    if (sameTree) {
        return;
    }
    swinging = true;
    // A new swing starts with its stroke, as the first chop is heard at once.
    const Vesk::Math::Vector3 at = getDrawnPosition();
    animation.restart(ManMotion::chopAnimation({foot.x - at.x, foot.y - at.y}));
    if (!isLocal() && physical) {
        ActorSounds::play(AssetFiles::chopSound, {foot.x, foot.y});
    }
}

void Man::onChopEnd(Drovel::Message&) {
    swinging = false;
}

void Man::chooseSwing(float dt) {
    const Vesk::Math::Vector3 at = getDrawnPosition();
    animationName = ManMotion::chopAnimation({chopTarget.x - at.x, chopTarget.y - at.y});
    const std::size_t before = animation.getFrame(animationName);
    animation.update(animationName, dt);
    // The blade lands on the first frame: another player's stroke is heard then.
    if (!isLocal() && animation.getFrame(animationName) < before) {
        ActorSounds::play(AssetFiles::chopSound, {chopTarget.x, chopTarget.y});
    }
}

void Man::placeAtSpawn() {
    if (placed || !physical || !chunk) {
        return;
    }
    placed = true;
    const Chunk* map = chunk;
    const Vesk::Math::Vector2 spot = ManMotion::spawnPoint(
        ManLook::hashOf(name), [map](unsigned x, unsigned y) { return map->getBiome(x, y); });
    physical->setPosition(Vesk::Math::Vector3(spot.x, spot.y, 0));
}

} // namespace LUM
