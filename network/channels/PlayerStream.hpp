#pragma once
// The other players: creates a "LUM.Man" entity for each player the server announces, names and places
// it, moves it on every movement and destroys it when the player quits. Deleting the handler forgets
// the table but leaves the entities in the world. A player who has just joined is told to the game
// with the global message "LUM.Player.Joined", one who quits with "LUM.Player.Left", each with the
// player's name (sf::String) for the chat history.

#include "engine/Vector3.hpp"
#include "network/MessageHandler.hpp"
#include "runtime/Types.hpp"

#include <SFML/System/String.hpp>
#include <cstdint>
#include <map>

namespace LUM::Network::Channels {

class PlayerStream final : public MessageHandler {
public:
    void handle(Packet& packet, const Endpoint& from) override;

    void join(std::uint32_t player, const sf::String& name, const Vesk::Math::Vector3& position,
              bool alreadyInGame);
    void move(std::uint32_t player, const Vesk::Math::Vector3& position, const Vesk::Math::Vector3& speed);
    // An unknown number is ignored after the quit line.
    void quit(std::uint32_t player);

    [[nodiscard]] const std::map<std::uint32_t, Drovel::EntityId>& getPlayers() const { return players; }

private:
    std::map<std::uint32_t, Drovel::EntityId> players;
};

} // namespace LUM::Network::Channels
