#pragma once
// The world channel: roads, chopping in progress, branches, logs and the server's word on where the
// local player stands. Each message becomes an entity message for the actors, with player numbers
// turned into this client's characters: roads go to everyone, a tree's and its log's news to the tree
// (which keeps a log's state until its log exists), a position to the local player. The actors send
// their own changes through send(), which does nothing unless the server opened this channel, so a
// client whose server never opens it keeps its roads and logs to itself.

#include "engine/Vector3.hpp"
#include "network/MessageHandler.hpp"
#include "network/WorldMessages.hpp"
#include "runtime/Types.hpp"

namespace LUM::Network {
class Client;
}

namespace LUM::Network::Channels {

class World final : public MessageHandler {
public:
    // Global; payload std::vector<WorldMessages::RoadTile>, tiles as the server holds them.
    static constexpr const char* roadsMessage = "LUM.World.Roads";
    // To the tree's entity; payload ChoppingNotice.
    static constexpr const char* choppingMessage = "LUM.World.Chopping";
    // To the tree's entity; payload WorldMessages::TreeState.
    static constexpr const char* treeMessage = "LUM.World.Tree";
    // To the tree's entity (a log is named by its tree); payload LogNotice.
    static constexpr const char* logMessage = "LUM.World.Log";

    struct ChoppingNotice {
        // The chopper's character, 0 when nobody chops the tree now.
        Drovel::EntityId chopper = 0;
        // 0 to 1.
        float progress = 0;
    };

    struct LogNotice {
        WorldMessages::LogState state;
        // The dragger's character (the local player's when the dragger is this client), 0 when lying.
        Drovel::EntityId dragger = 0;
    };

    explicit World(Client* client) : client(client) {}

    void handle(Packet& packet, const Endpoint& from) override;

    // True when the engine's client has this channel open.
    [[nodiscard]] static bool isOpen();
    // Sends the packet when the channel is open; returns whether it did.
    static bool send(const Packet& packet);

    // The character of a player number: 0 for 0 and for a character that is gone; a number the player
    // stream does not know is this client's own (the server announces every other player).
    [[nodiscard]] Drovel::EntityId characterOf(std::uint32_t player) const;

private:
    Client* client;
};

} // namespace LUM::Network::Channels
