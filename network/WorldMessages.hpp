#pragma once
// The world channel's messages, written once for the client and the server: roads, chopping in
// progress, branches and logs, and the server's word on where a player stands. Builders set the
// channel and the whole payload; readers start after the kind byte (readKind reads it) and throw
// "Packet reading failed!" on a payload cut short. PROTOCOL.md has the layouts and the rules.

#include "engine/Vector3.hpp"
#include "network/Packet.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace LUM::Network::WorldMessages {

// The client always sends on this id; the server opens it with this kind, which older clients do not
// know and so install nothing for.
constexpr std::uint8_t channel = 3;
constexpr std::uint8_t kind = 4;

// Payload kinds, client to server.
constexpr std::uint8_t roadsKind = 0;
constexpr std::uint8_t chopKind = 1;
constexpr std::uint8_t stripKind = 2;
constexpr std::uint8_t trimKind = 3;
constexpr std::uint8_t tieKind = 4;
constexpr std::uint8_t untieKind = 5;
// Payload kinds, server to client (Roads shares its kind and layout with the client's).
constexpr std::uint8_t choppingKind = 1;
constexpr std::uint8_t treeKind = 2;
constexpr std::uint8_t logKind = 3;
constexpr std::uint8_t positionKind = 4;

// Tree flags.
constexpr std::uint8_t treeFelled = 1;
constexpr std::uint8_t treeStripped = 2;
// Log flags.
constexpr std::uint8_t logTrimmed = 1;
constexpr std::uint8_t logStripped = 2;

// The most tiles one Roads message carries.
constexpr std::size_t maxRoadsPerMessage = 4096;

// Where a fallen tree's log comes to rest, from the tree's foot.
constexpr float logRestX = 270.0f;
constexpr float logRestY = 35.0f;

struct RoadTile {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    bool laid = false;
    bool operator==(const RoadTile&) const = default;
};

struct Chop {
    std::uint32_t tree = 0;
    bool chopping = false;
    float progress = 0;
};

struct Chopping {
    std::uint32_t tree = 0;
    std::uint32_t player = 0; // 0: nobody chops it now
    float progress = 0;
};

struct TreeState {
    std::uint32_t tree = 0;
    std::uint8_t flags = 0;
};

struct LogState {
    std::uint32_t tree = 0;
    std::uint8_t flags = 0;
    std::uint32_t dragger = 0; // 0: lying
    Vesk::Math::Vector3 position;
};

// ---- either direction ----

// Kind 0: the tiles, at most maxRoadsPerMessage of them (the rest are left out).
[[nodiscard]] Packet roads(std::span<const RoadTile> tiles);
[[nodiscard]] Packet road(const RoadTile& tile);

// ---- client to server ----

[[nodiscard]] Packet chop(const Chop& chop);
// Strip, Trim, Tie and Untie: the kind, then the tree.
[[nodiscard]] Packet treeAction(std::uint8_t kind, std::uint32_t tree);

// ---- server to client ----

[[nodiscard]] Packet chopping(const Chopping& chopping);
[[nodiscard]] Packet treeState(const TreeState& state);
[[nodiscard]] Packet logState(const LogState& state);
[[nodiscard]] Packet position(const Vesk::Math::Vector3& position);

// ---- readers ----

[[nodiscard]] std::uint8_t readKind(Packet& packet);
// Throws std::runtime_error when the count passes maxRoadsPerMessage.
[[nodiscard]] std::vector<RoadTile> readRoads(Packet& packet);
[[nodiscard]] Chop readChop(Packet& packet);
[[nodiscard]] std::uint32_t readTree(Packet& packet);
[[nodiscard]] Chopping readChopping(Packet& packet);
[[nodiscard]] TreeState readTreeState(Packet& packet);
[[nodiscard]] LogState readLogState(Packet& packet);
[[nodiscard]] Vesk::Math::Vector3 readPosition(Packet& packet);

} // namespace LUM::Network::WorldMessages
