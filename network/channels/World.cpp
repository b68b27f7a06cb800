/*
 * Carries world changes between the server and the game's entities. For incoming packets, handle()
 * reads the kind, decodes the matching body and forwards it as an entity message, turning player
 * numbers into entities through characterOf(). The static isOpen() and send() serve the other
 * direction: they find the client through the engine, so callers need no World object, and they
 * count the channel as open only while its slot holds a World handler.
 */
#include "network/channels/World.hpp"

#include "engine/Engine.hpp"
#include "network/Client.hpp"
#include "network/Messages.hpp"
#include "network/channels/EntitySystemAccess.hpp"
#include "network/channels/PlayerStream.hpp"
#include "runtime/Component.hpp"
#include "runtime/EntitySystem.hpp"
#include "runtime/Message.hpp"

#include <algorithm>
#include <boost/any.hpp>
#include <cmath>
#include <vector>

namespace LUM::Network::Channels {

namespace {

namespace W = WorldMessages;

// One NaN or infinite coordinate is enough to reject the whole vector.
bool isFinite(const Vesk::Math::Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A share of the chopping as a peer may send it: anything outside 0 to 1, or no number, is brought in.
float share(float progress) {
    // The finite test has to come first, because std::clamp would hand a NaN back unchanged. So
    // 1.5 becomes 1, -0.2 becomes 0, and infinity becomes 0 rather than 1.
    return std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
}

Client* engineClient() {
    const Vesk::Engine* engine = Vesk::Engine::getSingleton();
    return engine ? engine->getService<Client>() : nullptr;
}

// The answer is read from the message's sender, not its payload: the entity owning that component
// is taken as the local player. With no answer or no sender the result is 0, which handle() treats
// as no player.
Drovel::EntityId localPlayer(Drovel::EntitySystem& entitySystem) {
    Drovel::Message question;
    entitySystem.sendGlobalMessage(entitySystem.getId(Drovel::RequestType::MessageName, "Man.GetLocalPlayer"),
                                   question);
    return question.handled && question.sender != nullptr ? question.sender->owner : 0;
}

} // namespace

bool World::isOpen() {
    const Client* found = engineClient();
    return found != nullptr && dynamic_cast<World*>(found->getChannel(W::channel)) != nullptr;
}

bool World::send(const Packet& packet) {
    Client* found = engineClient();
    if (found == nullptr || dynamic_cast<World*>(found->getChannel(W::channel)) == nullptr)
        return false;
    found->send(packet);
    return true;
}

Drovel::EntityId World::characterOf(std::uint32_t player) const {
    if (player == 0)
        return 0;
    Drovel::EntitySystem& entitySystem = findEntitySystem();
    // Looked up at every call rather than kept, because opening a channel again under the same id
    // deletes the handler that was there.
    const auto* stream = dynamic_cast<const PlayerStream*>(client->getChannel(Messages::playerMoveChannel));
    if (stream != nullptr) {
        const auto& players = stream->getPlayers();
        // A known number is settled here even when its entity is gone, so it never falls through
        // to the local player. If the table holds only player 7 with entity 40, number 7 gives 40
        // or 0, while number 9 gives the local player.
        if (const auto it = players.find(player); it != players.end())
            return entitySystem.isValid(it->second) ? it->second : 0;
    }
    return localPlayer(entitySystem);
}

void World::handle(Packet& packet, const Endpoint& /*from*/) {
    const std::uint8_t kind = W::readKind(packet);
    Drovel::EntitySystem& entitySystem = findEntitySystem();
    // Trees are entities of this client; a number that names none (or a tree long gone) has nobody to
    // hear it, and any other entity has no handler for these names.
    const auto toTree = [&](std::uint32_t tree, const char* name, boost::any payload) {
        if (entitySystem.isValid(tree))
            entitySystem.sendLocalMessage(tree, name, std::move(payload));
    };
    switch (kind) {
    case W::roadsKind:
        entitySystem.sendGlobalMessage(roadsMessage, W::readRoads(packet));
        return;
    case W::choppingKind: {
        const W::Chopping chopping = W::readChopping(packet);
        toTree(chopping.tree, choppingMessage,
               ChoppingNotice{characterOf(chopping.player), share(chopping.progress)});
        return;
    }
    case W::treeKind: {
        const W::TreeState state = W::readTreeState(packet);
        toTree(state.tree, treeMessage, state);
        return;
    }
    case W::logKind: {
        const W::LogState state = W::readLogState(packet);
        // A bad position drops the whole log update, the dragger included, so the tree never hears
        // half of it.
        if (!isFinite(state.position))
            return;
        toTree(state.tree, logMessage, LogNotice{state, characterOf(state.dragger)});
        return;
    }
    case W::positionKind: {
        const Vesk::Math::Vector3 position = W::readPosition(packet);
        const Drovel::EntityId player = localPlayer(entitySystem);
        if (isFinite(position) && player != 0)
            entitySystem.sendLocalMessage(player, "SetPosition", position);
        return;
    }
    default:
        return;
    }
}

} // namespace LUM::Network::Channels
