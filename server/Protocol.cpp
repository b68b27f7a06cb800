/*
 * Translates between the server's values and the packets on the wire. Outgoing messages start from
 * a channel and header, append their fields in wire order, and end in `frame`, which returns the
 * bytes to send. Incoming packets go through `read`, which picks the layout by channel and then by
 * type or kind, and fills one ClientMessage. Nothing is kept between calls.
 */
#include "server/Protocol.hpp"

namespace LUM::Server::Protocol {

using Network::Packet;
namespace M = Network::Messages;

namespace {

// Must come after the last field is written, because the checksum is computed here and then
// serialized with the packet.
std::string frame(Packet& packet) {
    packet.computeCrc();
    return packet.serialize();
}

// Core messages open with an 8-bit class and a 16-bit type, the same order in which `read` takes
// them apart.
Packet core(std::uint8_t messageClass, std::uint16_t type) {
    Packet packet;
    packet.setChannel(coreChannel);
    packet << messageClass << type;
    return packet;
}

// The player's number follows the kind in what the server sends; a client's own move carries none.
Packet player(std::uint8_t kind, std::uint32_t number) {
    Packet packet;
    packet.setChannel(playerChannel);
    packet << kind << number;
    return packet;
}

} // namespace

std::string keepAlive() {
    Packet packet = M::keepAlive();
    return frame(packet);
}

std::string helloAnswer(HelloResult result) {
    Packet packet = core(M::answerClass, M::helloAnswerType);
    packet << static_cast<std::uint8_t>(result);
    return frame(packet);
}

std::string openChannel(std::uint8_t id, std::uint8_t kind) {
    Packet packet = core(M::serverClass, M::openChannelType);
    packet << id << kind << M::noCipher;
    return frame(packet);
}

std::string playerInfo(std::uint32_t number, std::string_view name, const Vesk::Math::Vector3& position,
                       bool justJoined) {
    Packet packet = player(M::playerInfoKind, number);
    packet.writeUtf8String8(name);
    // The flag travels as a whole byte, 1 for a player who just joined and 0 for one who was there
    // before.
    packet << position << static_cast<std::uint8_t>(justJoined ? 1 : 0);
    return frame(packet);
}

std::string playerQuit(std::uint32_t number) {
    Packet packet = player(M::playerQuitKind, number);
    return frame(packet);
}

std::string playerMove(std::uint32_t number, const Vesk::Math::Vector3& position,
                       const Vesk::Math::Vector3& speed) {
    Packet packet = player(M::playerMoveKind, number);
    packet << position << speed;
    return frame(packet);
}

std::string chatLine(std::uint32_t number, std::string_view text) {
    Packet packet;
    packet.setChannel(chatChannel);
    packet << number;
    // Chat uses the 16-bit string form while names use the 8-bit one; `read` has to use the same
    // form for each.
    packet.writeUtf8String16(text);
    return frame(packet);
}

std::string entityMessage(std::uint32_t entity, std::string_view name) {
    Packet packet = core(M::serverClass, M::entityMessageType);
    packet << entity;
    packet.writeUtf8String8(name);
    return frame(packet);
}

// Reading consumes the packet, so the fields must be taken in wire order. A message that is not
// recognised comes back with the kind ClientMessage starts with.
ClientMessage read(Packet& packet) {
    ClientMessage message;
    switch (packet.getChannel()) {
    case coreChannel: {
        std::uint8_t messageClass = 0;
        std::uint16_t type = 0;
        packet >> messageClass >> type;
        // Only the client's class is taken from a client; a packet of another class has its body
        // left unread.
        if (messageClass != M::clientClass)
            break;
        if (type == M::helloType) {
            packet.readUtf8String8(message.text);
            message.kind = ClientMessage::Kind::Hello;
        } else if (type == M::keepAliveType) {
            message.kind = ClientMessage::Kind::KeepAlive;
        } else if (type == M::goodbyeType) {
            message.kind = ClientMessage::Kind::Goodbye;
        } else if (type == M::entityMessageType) {
            packet >> message.entity;
            packet.readUtf8String8(message.text);
            message.kind = ClientMessage::Kind::EntityMessage;
        }
        break;
    }
    case playerChannel: {
        std::uint8_t kind = 0;
        packet >> kind;
        if (kind == M::playerMoveKind) {
            // The packet names no player, so the caller has to know whose move this is.
            packet >> message.position >> message.speed;
            message.kind = ClientMessage::Kind::Move;
        }
        break;
    }
    case chatChannel:
        packet.readUtf8String16(message.text);
        message.kind = ClientMessage::Kind::Chat;
        break;
    case worldChannel: {
        namespace W = Network::WorldMessages;
        using Kind = ClientMessage::Kind;
        const std::uint8_t kind = W::readKind(packet);
        switch (kind) {
        case W::roadsKind:
            message.roads = W::readRoads(packet);
            message.kind = Kind::Roads;
            break;
        case W::chopKind:
            message.chop = W::readChop(packet);
            // The tree is copied to `entity`, so chops can be handled by the same field as the
            // other tree actions.
            message.entity = message.chop.tree;
            message.kind = Kind::Chop;
            break;
        case W::stripKind:
        case W::trimKind:
        case W::tieKind:
        case W::untieKind: {
            // The four kinds must stay consecutive and in this order, since the distance from
            // stripKind is the index. A trim is one above a strip and picks entry 1, Kind::Trim.
            static constexpr Kind actions[] = {Kind::Strip, Kind::Trim, Kind::Tie, Kind::Untie};
            message.entity = W::readTree(packet);
            message.kind = actions[kind - W::stripKind];
            break;
        }
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return message;
}

} // namespace LUM::Server::Protocol
