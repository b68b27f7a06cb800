#pragma once
// Channel 0: the server's answer to the hello, the opening of the other channels, and the relay that
// delivers a named message to one entity of this client.

#include "network/MessageHandler.hpp"

#include <cstdint>

namespace LUM::Network {
class Client;
}

namespace LUM::Network::Channels {

class Core final : public MessageHandler {
public:
    explicit Core(Client* client) : client(client) {}

    void handle(Packet& packet, const Endpoint& from) override;
    // Prints "Registering new channel <id> (<kind>) with cipher <cipher>", then installs a chat handler
    // for kind 3, the world channel for kind 4 or a player stream for kind 255 under `id`, replacing (and
    // deleting) whatever handler the id had, this one included. Other kinds install nothing.
    void registerChannel(std::uint8_t id, int kind, int cipher);

private:
    Client* client;
};

} // namespace LUM::Network::Channels
