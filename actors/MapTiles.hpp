#pragma once
// Tile arithmetic that actors share: the tile a world position lies on, and the way back onto the map
// for something that has wandered off it.

#include <cstdint>

namespace LUM {

class Chunk;

class MapTiles final {
public:
    static constexpr float tileSize = 90.0f;

    MapTiles() = delete;

    // The tile column or row of a world coordinate: floor(v / 90). Positions left of or above the map
    // give values that wrap past every map size, so the chunk counts them as outside.
    [[nodiscard]] static std::uint32_t tileOf(float coordinate);

    // Moves (x, y) onto the map: while outside, one step up if that tile is inside, else left, else
    // down, else right. That search finds the way back from one tile beyond any edge; from further out,
    // or from where it would run away from the map, the tile is clamped to the nearest map tile instead.
    // False (tile unchanged) when the chunk has no tile at all.
    static bool findInsideTile(const Chunk& chunk, std::uint32_t& x, std::uint32_t& y);
};

} // namespace LUM
