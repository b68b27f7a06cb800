#pragma once
// Chat lines from the server: each becomes the global message "LUM.Chat.Message" with the sender's
// number and the text, for the HUD to show.

#include "network/MessageHandler.hpp"

namespace LUM::Network::Channels {

class Chat final : public MessageHandler {
public:
    void handle(Packet& packet, const Endpoint& from) override;
};

} // namespace LUM::Network::Channels
