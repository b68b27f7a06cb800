/*
 * Turns join, move and quit messages about other players into entity operations, with the map from
 * player number to entity id as their shared state. A join creates the entity and records it, a
 * move looks it up, and a quit removes it. The entity system can lose an entity while its id is
 * still in the map, so a stored id is checked with isValid() before it is used.
 */
#include "network/channels/PlayerStream.hpp"

#include "network/Messages.hpp"
#include "network/channels/ConsoleText.hpp"
#include "network/channels/EntitySystemAccess.hpp"
#include "runtime/EntitySystem.hpp"

#include <boost/any.hpp>
#include <boost/nowide/iostream.hpp>
#include <cstdio>
#include <tuple>

namespace LUM::Network::Channels {

void PlayerStream::handle(Packet& packet, const Endpoint& /*from*/) {
    std::uint8_t kind = 0;
    std::uint32_t player = 0;
    // These two fields come before the body of whichever kind follows, so they are read ahead of
    // the switch.
    packet >> kind >> player;
    switch (kind) {
    case Messages::playerInfoKind: {
        sf::String name;
        Vesk::Math::Vector3 position;
        std::uint8_t justJoined = 0;
        packet.readString8(name);
        packet >> position >> justJoined;
        // The wire flag says that the player has just joined, while join() asks the opposite: 0
        // becomes alreadyInGame = true, and any other value becomes false.
        join(player, name, position, justJoined == 0);
        return;
    }
    case Messages::playerQuitKind:
        quit(player);
        return;
    case Messages::playerMoveKind: {
        Vesk::Math::Vector3 position;
        Vesk::Math::Vector3 speed;
        packet >> position >> speed;
        move(player, position, speed);
        return;
    }
    default:
        return;
    }
}

void PlayerStream::join(std::uint32_t player, const sf::String& name, const Vesk::Math::Vector3& position,
                        bool alreadyInGame) {
    const std::string shown = toConsoleText(name);
    if (alreadyInGame)
        boost::nowide::cout << "Recieved info for existing player '" << shown << "'." << std::endl;
    else
        boost::nowide::cout << "Player '" << shown << "' joined!" << std::endl;

    Drovel::EntitySystem& entitySystem = findEntitySystem();
    const Drovel::EntityId entity = entitySystem.instantiateTemplate("LUM.Man");
    // A failed join returns before the table is touched, so later moves for a number not already
    // in it are ignored.
    if (entity == 0 || !entitySystem.isValid(entity)) {
        std::puts("Failed to join player...");
        std::fflush(stdout);
        return;
    }
    entitySystem.sendLocalMessage(entity, "Man.SetName", std::tuple<unsigned int, sf::String>(player, name));
    entitySystem.sendLocalMessage(entity, "SetPosition", position);
    players[player] = entity;
    // The history tells of a player coming in; those already here when the local player came are not news.
    if (!alreadyInGame)
        entitySystem.sendGlobalMessage("LUM.Player.Joined", name);
}

void PlayerStream::move(std::uint32_t player, const Vesk::Math::Vector3& position,
                        const Vesk::Math::Vector3& speed) {
    const auto it = players.find(player);
    if (it == players.end())
        return;
    Drovel::EntitySystem& entitySystem = findEntitySystem();
    // The character may have been destroyed behind the stream's back; forget it instead of failing on
    // every later movement.
    if (!entitySystem.isValid(it->second)) {
        players.erase(it);
        return;
    }
    entitySystem.sendLocalMessage(it->second, "SetPosition", position);
    entitySystem.sendLocalMessage(it->second, "SetSpeed", speed);
}

void PlayerStream::quit(std::uint32_t player) {
    std::printf("Player id %u quit\n", player);
    std::fflush(stdout);
    const auto it = players.find(player);
    if (it == players.end())
        return;
    // The id is copied out because erase() invalidates the iterator. The entry goes first, so it
    // is gone even if the entity is no longer valid or findEntitySystem() throws.
    const Drovel::EntityId entity = it->second;
    players.erase(it);
    Drovel::EntitySystem& entitySystem = findEntitySystem();
    if (!entitySystem.isValid(entity))
        return;
    // The name is the character's; it goes with it.
    Drovel::Message question(Drovel::MessageType::Plain, nullptr, static_cast<unsigned int>(player));
    entitySystem.sendGlobalMessage(entitySystem.getId(Drovel::RequestType::MessageName, "Man.GetName"),
                                   question);
    entitySystem.destroyEntity(entity);
    // The payload went out as the player number, so it is a name only if somebody answered. Given
    // a pointer, any_cast returns null for another type instead of throwing, and then no departure
    // is announced.
    if (const auto* name = question.handled ? boost::any_cast<sf::String>(&question.payload) : nullptr)
        entitySystem.sendGlobalMessage("LUM.Player.Left", *name);
}

} // namespace LUM::Network::Channels
