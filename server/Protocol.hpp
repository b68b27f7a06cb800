// The server's side of the wire: the channels it opens, the frames it sends
// (built once, then copied to every recipient) and the reading of what a
// client may send. Payload layouts are the client's; values go through Packet.
#pragma once

#include "engine/Vector3.hpp"
#include "network/Messages.hpp"
#include "network/Packet.hpp"
#include "network/WorldMessages.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace LUM::Server::Protocol {

// The client sends moves and chat on fixed ids, so the server opens its
// player stream and chat channel on the same ones.
constexpr std::uint8_t coreChannel = Network::Messages::coreChannel;
constexpr std::uint8_t playerChannel = Network::Messages::playerMoveChannel;
constexpr std::uint8_t chatChannel = Network::Messages::chatChannel;
constexpr std::uint8_t playerStreamKind = Network::Messages::playerStreamKind;
constexpr std::uint8_t chatKind = Network::Messages::chatKind;
constexpr std::uint8_t worldChannel = Network::WorldMessages::channel;
constexpr std::uint8_t worldKind = Network::WorldMessages::kind;

// The only entity message a client has reason to send: a tree fell.
constexpr std::string_view felledTreeMessage = "#REKT";

enum class HelloResult : std::uint8_t {
    Accepted = Network::Messages::helloAccepted,
    BadName = Network::Messages::helloBadName,
    NameTaken = Network::Messages::helloNameTaken,
    ServerFull = Network::Messages::helloServerFull,
};

// Whole frames, CRC included.
[[nodiscard]] std::string helloAnswer(HelloResult result);
[[nodiscard]] std::string openChannel(std::uint8_t id, std::uint8_t kind);
[[nodiscard]] std::string playerInfo(std::uint32_t number, std::string_view name,
                                     const Vesk::Math::Vector3& position, bool justJoined);
[[nodiscard]] std::string playerQuit(std::uint32_t number);
[[nodiscard]] std::string playerMove(std::uint32_t number, const Vesk::Math::Vector3& position,
                                     const Vesk::Math::Vector3& speed);
[[nodiscard]] std::string chatLine(std::uint32_t number, std::string_view text);
[[nodiscard]] std::string entityMessage(std::uint32_t entity, std::string_view name);
// The client's own keep-alive, sent back: a player alone on the server hears
// nothing else, and would be warned of a lost connection after 15 s.
[[nodiscard]] std::string keepAlive();

// One message from a client, as far as the server understands it.
struct ClientMessage final {
    enum class Kind {
        Hello,
        KeepAlive,
        Goodbye,
        EntityMessage,
        Move,
        Chat,
        Roads,
        Chop,
        Strip,
        Trim,
        Tie,
        Untie,
        Unknown
    };
    Kind kind = Kind::Unknown;
    std::string text;         // the hello name, the entity message name or the chat line, as UTF-8 bytes
    std::uint32_t entity = 0; // the entity of an entity message, the tree of a world action
    std::vector<Network::WorldMessages::RoadTile> roads;
    Network::WorldMessages::Chop chop;
    Vesk::Math::Vector3 position;
    Vesk::Math::Vector3 speed;
};

// Reads the message a packet from a client carries. Throws std::runtime_error
// ("Packet reading failed!") when the payload ends early; bytes after the
// message are ignored, as the client ignores them.
[[nodiscard]] ClientMessage read(Network::Packet& packet);

} // namespace LUM::Server::Protocol
