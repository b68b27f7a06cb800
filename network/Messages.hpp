#pragma once
// The layout of every message of the protocol, written once: a builder per message (the channel set,
// the payload complete) and a reader per message that a peer has to take apart. Client and server both
// use these; a reader starts at the first payload byte unless it says it starts after the header, and
// throws "Packet reading failed!" on a payload cut short.

#include "engine/Vector3.hpp"
#include "network/Packet.hpp"

#include <SFML/System/String.hpp>
#include <cstdint>

namespace LUM::Network::Messages {

// Fixed channel ids. The player stream and chat ids that the server assigns in OpenChannel may differ
// from the ones the client sends on; these are the ones the client always sends on.
constexpr std::uint8_t coreChannel = 0;
constexpr std::uint8_t playerMoveChannel = 1;
constexpr std::uint8_t chatChannel = 2;

// Core payloads start with a class and a type.
constexpr std::uint8_t clientClass = 0;
constexpr std::uint8_t answerClass = 1;
constexpr std::uint8_t serverClass = 2;

constexpr std::uint16_t helloType = 0x0001;
constexpr std::uint16_t keepAliveType = 0xBEA7;
constexpr std::uint16_t goodbyeType = 0xDEAD;
constexpr std::uint16_t entityMessageType = 0xBEEF;
constexpr std::uint16_t helloAnswerType = 0x0001;
constexpr std::uint16_t openChannelType = 0x0010;
constexpr std::uint16_t ignoredType = 0x0011;

// HelloAnswer results; anything but accepted is a refusal.
constexpr std::uint8_t helloAccepted = 0;
constexpr std::uint8_t helloBadName = 1;
constexpr std::uint8_t helloNameTaken = 2;
constexpr std::uint8_t helloServerFull = 3;

// OpenChannel kinds; every other kind opens nothing. Cipher 0 is the only one there is.
constexpr std::uint8_t chatKind = 3;
constexpr std::uint8_t playerStreamKind = 255;
constexpr std::uint8_t noCipher = 0;

// Player stream payloads start with a kind (then, from the server, the player number).
constexpr std::uint8_t playerInfoKind = 0;
constexpr std::uint8_t playerQuitKind = 1;
constexpr std::uint8_t playerMoveKind = 2;

// The message a refused hello was refused with, for the player: "the name is taken", ...
[[nodiscard]] const char* describeHelloResult(std::uint8_t result);

struct CoreHeader {
    std::uint8_t messageClass = 0;
    std::uint16_t type = 0;
};

struct EntityMessage {
    std::uint32_t entity = 0;
    sf::String name;
};

struct OpenChannel {
    std::uint8_t id = 0;
    std::uint8_t kind = 0;
    std::uint8_t cipher = 0;
};

struct Movement {
    Vesk::Math::Vector3 position;
    Vesk::Math::Vector3 speed;
};

// ---- client to server ----

// Channel 0: class 0, type 1, the name as a short string.
[[nodiscard]] Packet hello(const sf::String& name);
// Channel 0: class 0, type 0xBEA7.
[[nodiscard]] Packet keepAlive();
// Channel 0: class 0, type 0xDEAD.
[[nodiscard]] Packet goodbye();
// Channel 0: class 0, type 0xBEEF, the entity, the message name as a short string ("#REKT").
[[nodiscard]] Packet entityMessage(std::uint32_t entity, const sf::String& name);
// Channel 1: kind 2, then position x, y, z and speed x, y, z as six floats.
[[nodiscard]] Packet playerMove(const Vesk::Math::Vector3& position, const Vesk::Math::Vector3& speed);
// Channel 2: the line as a long string.
[[nodiscard]] Packet chatLine(const sf::String& text);

// ---- server to client ----

// Channel 0: class 1, type 1, the result.
[[nodiscard]] Packet helloAnswer(std::uint8_t result);
// Channel 0: class 2, type 0x10, id, kind, cipher.
[[nodiscard]] Packet openChannel(std::uint8_t id, std::uint8_t kind, std::uint8_t cipher = noCipher);
// Channel 0: class 2, type 0xBEEF, the entity, the message name as a short string.
[[nodiscard]] Packet relayedEntityMessage(std::uint32_t entity, const sf::String& name);
// Player stream: kind 0, player, name (short string), position, flag 1 for a player who just joined.
[[nodiscard]] Packet playerInfo(std::uint8_t channel, std::uint32_t player, const sf::String& name,
                                const Vesk::Math::Vector3& position, bool justJoined);
// Player stream: kind 1, player.
[[nodiscard]] Packet playerQuit(std::uint8_t channel, std::uint32_t player);
// Player stream: kind 2, player, position, speed.
[[nodiscard]] Packet relayedPlayerMove(std::uint8_t channel, std::uint32_t player,
                                       const Vesk::Math::Vector3& position, const Vesk::Math::Vector3& speed);
// Chat: the sender's number, then the line as a long string.
[[nodiscard]] Packet relayedChatLine(std::uint8_t channel, std::uint32_t sender, const sf::String& text);

// ---- readers ----

// The class and type every Core payload starts with.
[[nodiscard]] CoreHeader readCoreHeader(Packet& packet);
// After the header of a Hello: the name.
[[nodiscard]] sf::String readHelloName(Packet& packet);
// After the header of an EntityMessage (either direction): entity and name.
[[nodiscard]] EntityMessage readEntityMessage(Packet& packet);
// After the header of an OpenChannel.
[[nodiscard]] OpenChannel readOpenChannel(Packet& packet);
// After the header of a HelloAnswer.
[[nodiscard]] std::uint8_t readHelloAnswer(Packet& packet);
// A client's PlayerMove from its first byte: checks the kind (throws std::runtime_error when it
// is not 2), then the two vectors.
[[nodiscard]] Movement readPlayerMove(Packet& packet);
// A client's chat line from its first byte.
[[nodiscard]] sf::String readChatLine(Packet& packet);

} // namespace LUM::Network::Messages
