/*
 * Turns each message into a packet and back. A builder gets its packet from core() or onChannel(),
 * which set the channel, then appends the fields; a reader must take them in the same order and
 * widths, since no field is labelled. The checksum is left to the sender, as Client::disconnect
 * does for its goodbye.
 */
#include "network/Messages.hpp"

#include <stdexcept>
#include <string>

namespace LUM::Network::Messages {

namespace {

// Every Core payload opens with class, then type, the order readCoreHeader takes them in; the
// caller's own fields follow.
Packet core(std::uint8_t messageClass, std::uint16_t type) {
    Packet packet;
    packet.setChannel(coreChannel);
    packet << messageClass << type;
    return packet;
}

Packet onChannel(std::uint8_t channel) {
    Packet packet;
    packet.setChannel(channel);
    return packet;
}

} // namespace

// Any byte gets a text, since unknown results fall to the default; the strings are literals, so
// the caller frees nothing.
const char* describeHelloResult(std::uint8_t result) {
    switch (result) {
    case helloAccepted:
        return "the name was accepted";
    case helloBadName:
        return "the name is not allowed (1 to 24 printable characters)";
    case helloNameTaken:
        return "a player with that name is already connected";
    case helloServerFull:
        return "the server is full";
    default:
        return "the server gave no known reason";
    }
}

Packet hello(const sf::String& name) {
    Packet packet = core(clientClass, helloType);
    packet.writeString8(name);
    return packet;
}

Packet keepAlive() {
    return core(clientClass, keepAliveType);
}

Packet goodbye() {
    return core(clientClass, goodbyeType);
}

// Shares its type with relayedEntityMessage; only the class tells the directions apart, and
// readEntityMessage serves both once the header is read.
Packet entityMessage(std::uint32_t entity, const sf::String& name) {
    Packet packet = core(clientClass, entityMessageType);
    packet << entity;
    packet.writeString8(name);
    return packet;
}

Packet playerMove(const Vesk::Math::Vector3& position, const Vesk::Math::Vector3& speed) {
    Packet packet = onChannel(playerMoveChannel);
    packet << playerMoveKind << position << speed;
    return packet;
}

Packet chatLine(const sf::String& text) {
    Packet packet = onChannel(chatChannel);
    packet.writeString16(text);
    return packet;
}

Packet helloAnswer(std::uint8_t result) {
    Packet packet = core(answerClass, helloAnswerType);
    packet << result;
    return packet;
}

Packet openChannel(std::uint8_t id, std::uint8_t kind, std::uint8_t cipher) {
    Packet packet = core(serverClass, openChannelType);
    packet << id << kind << cipher;
    return packet;
}

Packet relayedEntityMessage(std::uint32_t entity, const sf::String& name) {
    Packet packet = core(serverClass, entityMessageType);
    packet << entity;
    packet.writeString8(name);
    return packet;
}

Packet playerInfo(std::uint8_t channel, std::uint32_t player, const sf::String& name,
                  const Vesk::Math::Vector3& position, bool justJoined) {
    Packet packet = onChannel(channel);
    packet << playerInfoKind << player;
    packet.writeString8(name);
    // Ends the payload with one byte, 1 for a player who just joined, else 0.
    packet << position << static_cast<std::uint8_t>(justJoined ? 1 : 0);
    return packet;
}

Packet playerQuit(std::uint8_t channel, std::uint32_t player) {
    Packet packet = onChannel(channel);
    packet << playerQuitKind << player;
    return packet;
}

// The player number sits between kind and position, so readPlayerMove cannot read this form: it
// would take the number for the start of the position.
Packet relayedPlayerMove(std::uint8_t channel, std::uint32_t player, const Vesk::Math::Vector3& position,
                         const Vesk::Math::Vector3& speed) {
    Packet packet = onChannel(channel);
    packet << playerMoveKind << player << position << speed;
    return packet;
}

// Carries no kind; the sender must be read off before readChatLine can find the text.
Packet relayedChatLine(std::uint8_t channel, std::uint32_t sender, const sf::String& text) {
    Packet packet = onChannel(channel);
    packet << sender;
    packet.writeString16(text);
    return packet;
}

// Call this first on a Core packet: it moves the read position past class and type, where the
// readers of the message fields begin.
CoreHeader readCoreHeader(Packet& packet) {
    CoreHeader header;
    packet >> header.messageClass >> header.type;
    return header;
}

sf::String readHelloName(Packet& packet) {
    sf::String name;
    packet.readString8(name);
    return name;
}

EntityMessage readEntityMessage(Packet& packet) {
    EntityMessage message;
    packet >> message.entity;
    packet.readString8(message.name);
    return message;
}

OpenChannel readOpenChannel(Packet& packet) {
    OpenChannel open;
    packet >> open.id >> open.kind >> open.cipher;
    return open;
}

std::uint8_t readHelloAnswer(Packet& packet) {
    std::uint8_t result = 0;
    packet >> result;
    return result;
}

Movement readPlayerMove(Packet& packet) {
    std::uint8_t kind = 0;
    packet >> kind;
    // Checked before the vectors are read, so another kind's bytes never pass as a position.
    // Client::dispatch catches the exception and drops just this packet.
    if (kind != playerMoveKind)
        throw std::runtime_error("PlayerMove expected, the payload starts with kind " + std::to_string(kind));
    Movement movement;
    packet >> movement.position >> movement.speed;
    return movement;
}

sf::String readChatLine(Packet& packet) {
    sf::String text;
    packet.readString16(text);
    return text;
}

} // namespace LUM::Network::Messages
