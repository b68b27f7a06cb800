/*
 * Reads a 32-bit sender number and then the text, an order the wire format fixes, and broadcasts
 * both through the entity system as one tuple.
 */
#include "network/channels/Chat.hpp"

#include "network/channels/ConsoleText.hpp"
#include "network/channels/EntitySystemAccess.hpp"
#include "runtime/EntitySystem.hpp"

#include <boost/any.hpp>
#include <tuple>

namespace LUM::Network::Channels {

void Chat::handle(Packet& packet, const Endpoint& /*from*/) {
    std::uint32_t sender = 0;
    sf::String text;
    packet >> sender;
    packet.readString16(text);
    findEntitySystem().sendGlobalMessage(
        "LUM.Chat.Message", std::tuple<unsigned int, sf::String>(sender, withoutControlCharacters(text)));
}

} // namespace LUM::Network::Channels
