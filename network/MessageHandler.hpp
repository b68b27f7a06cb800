#pragma once
// The handler of one channel: reads one message from a received packet, on the game thread, and acts
// on it. A handler may throw while reading (a payload cut short); the client then drops that packet.

#include "network/Endpoint.hpp"
#include "network/Packet.hpp"

namespace LUM::Network {

class MessageHandler {
public:
    virtual ~MessageHandler() = default;
    // `packet` reads from its first payload byte; `from` is the server it came from.
    virtual void handle(Packet& packet, const Endpoint& from) = 0;

protected:
    MessageHandler() = default;
    MessageHandler(const MessageHandler&) = default;
    MessageHandler& operator=(const MessageHandler&) = default;
};

} // namespace LUM::Network
