#pragma once
// Chat lines from the server: each becomes the global message "LUM.Chat.Message" with the sender's
// number and the text, for the HUD to show. Whatever server relayed it, the text loses its control
// characters here, so that no other player's escape sequence reaches a terminal or the screen.

#include "network/MessageHandler.hpp"

namespace LUM::Network::Channels {

class Chat final : public MessageHandler {
public:
    void handle(Packet& packet, const Endpoint& from) override;
};

} // namespace LUM::Network::Channels
