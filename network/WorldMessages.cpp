/*
 * Writes and reads the payloads of the world channel. Each builder gets a packet from start, with
 * the channel and kind byte already in place, and appends its fields; the matching reader takes
 * the same fields in the same order, so the two must change together. A receiver calls readKind
 * first and picks the reader from its result.
 */
#include "network/WorldMessages.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace LUM::Network::WorldMessages {

namespace {

Packet start(std::uint8_t payloadKind) {
    Packet packet;
    packet.setChannel(channel);
    packet << payloadKind;
    return packet;
}

} // namespace

Packet roads(std::span<const RoadTile> tiles) {
    // Keeps the count within what readRoads accepts and within 16 bits. Of 5000 tiles the first
    // 4096 are sent; a caller with more has to split them itself.
    const std::size_t count = std::min(tiles.size(), maxRoadsPerMessage);
    Packet packet = start(roadsKind);
    packet << static_cast<std::uint16_t>(count);
    // A tile takes five bytes, so a full message has a payload of 1 + 2 + 4096 * 5 = 20,483 bytes.
    for (std::size_t i = 0; i < count; ++i)
        packet << tiles[i].x << tiles[i].y << static_cast<std::uint8_t>(tiles[i].laid ? 1 : 0);
    return packet;
}

Packet road(const RoadTile& tile) {
    return roads(std::span<const RoadTile>(&tile, 1));
}

Packet chop(const Chop& value) {
    Packet packet = start(chopKind);
    packet << value.tree << static_cast<std::uint8_t>(value.chopping ? 1 : 0) << value.progress;
    return packet;
}

// Writes the kind as given, without checking that it is one of the four that carry just a tree.
Packet treeAction(std::uint8_t payloadKind, std::uint32_t tree) {
    Packet packet = start(payloadKind);
    packet << tree;
    return packet;
}

// Has the same kind byte as chop but another layout, with a four-byte player where chop has a
// one-byte flag. Only the direction of the message tells which reader fits.
Packet chopping(const Chopping& value) {
    Packet packet = start(choppingKind);
    packet << value.tree << value.player << value.progress;
    return packet;
}

Packet treeState(const TreeState& state) {
    Packet packet = start(treeKind);
    packet << state.tree << state.flags;
    return packet;
}

Packet logState(const LogState& state) {
    Packet packet = start(logKind);
    packet << state.tree << state.flags << state.dragger << state.position;
    return packet;
}

Packet position(const Vesk::Math::Vector3& where) {
    Packet packet = start(positionKind);
    packet << where;
    return packet;
}

std::uint8_t readKind(Packet& packet) {
    std::uint8_t value = 0;
    packet >> value;
    return value;
}

std::vector<RoadTile> readRoads(Packet& packet) {
    std::uint16_t count = 0;
    packet >> count;
    // Checked before the vector is allocated, so a large count is refused without reserving room
    // for it.
    if (count > maxRoadsPerMessage)
        throw std::runtime_error("Roads message with " + std::to_string(count) + " tiles, more than " +
                                 std::to_string(maxRoadsPerMessage));
    std::vector<RoadTile> tiles(count);
    for (RoadTile& tile : tiles) {
        std::uint8_t laid = 0;
        packet >> tile.x >> tile.y >> laid;
        // Any value other than 0 counts as laid, though roads writes only 0 or 1.
        tile.laid = laid != 0;
    }
    return tiles;
}

Chop readChop(Packet& packet) {
    // Filled locally and returned only when every field was read; a short payload throws instead.
    Chop value;
    std::uint8_t chopping = 0;
    packet >> value.tree >> chopping >> value.progress;
    value.chopping = chopping != 0;
    return value;
}

std::uint32_t readTree(Packet& packet) {
    std::uint32_t tree = 0;
    packet >> tree;
    return tree;
}

Chopping readChopping(Packet& packet) {
    Chopping value;
    packet >> value.tree >> value.player >> value.progress;
    return value;
}

TreeState readTreeState(Packet& packet) {
    TreeState state;
    packet >> state.tree >> state.flags;
    return state;
}

LogState readLogState(Packet& packet) {
    LogState state;
    packet >> state.tree >> state.flags >> state.dragger >> state.position;
    return state;
}

Vesk::Math::Vector3 readPosition(Packet& packet) {
    Vesk::Math::Vector3 where;
    packet >> where;
    return where;
}

} // namespace LUM::Network::WorldMessages
