// What one server tells the others over the bus, with who said it: the
// origin server's number, the player it is about, and that player's sequence
// number. The body is the protocol message the origin's players would get,
// so a receiving server relays it without reading it again.
//
// Layout, little-endian: u8 version (1), u8 kind, u32 origin, u32 player,
// u32 sequence, then the body to the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace LUM::Server {

struct BusEnvelope final {
    static constexpr std::uint8_t version = 1;
    static constexpr std::size_t headerSize = 14;

    // A server's whole roster (Roster) goes out when another server is heard
    // first and now and then, so that a join or quit lost on the way heals.
    enum class Kind : std::uint8_t { Move, Join, Quit, Chat, Change, Heartbeat, Roster };

    Kind kind = Kind::Move;
    std::uint32_t origin = 0;
    std::uint32_t player = 0;
    std::uint32_t sequence = 0;
    std::string body;

    [[nodiscard]] std::string encode() const;
    // Nothing for a message that is too short, of another version, or of a
    // kind this server does not know: a newer server's message is skipped.
    [[nodiscard]] static std::optional<BusEnvelope> decode(std::string_view bytes);

    bool operator==(const BusEnvelope&) const = default;
};

} // namespace LUM::Server
