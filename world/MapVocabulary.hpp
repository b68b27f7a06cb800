#pragma once
// The words the world, the actors and the asset generator share about the map: the biome ids with their
// names and map colours, the border rules that pick a transition frame from a tile's neighbours, the
// border passes in the order the world runs them, the tile size, and the arithmetic from a world position
// to a tile and back onto the map. The generator paints and checks the map by exactly these rules and the
// world builds itself from them, so each rule lives here once.

#include "world/AssetFiles.hpp"
#include "world/BiomeColors.hpp"
#include "world/Biomes.hpp"

#include <SFML/Graphics/Color.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace LUM {

static_assert(std::tuple_size_v<decltype(biomeColors)> == biomeCount);

// "Forest", "Grass", ... for an id; empty for 0 or an unknown id.
[[nodiscard]] constexpr std::string_view biomeName(unsigned id) {
    return id < biomeCount ? biomeNames[id] : std::string_view();
}
[[nodiscard]] inline sf::Color biomeColor(unsigned id) {
    return id < biomeCount ? biomeColors[id] : sf::Color::Transparent;
}
// The first id (in id order) whose colour equals c in all four channels, so a pixel whose alpha is not
// 255 has no biome; 0 when none matches.
[[nodiscard]] inline unsigned biomeFromColor(const sf::Color& c) {
    for (unsigned id = 1; id < biomeCount; ++id) {
        if (biomeColors[id] == c) {
            return id;
        }
    }
    return None;
}

// ---- Borders -------------------------------------------------------------------------------------------

// One bit per neighbour of a tile, set where that neighbour has the other biome of a border pass.
namespace Border {
inline constexpr unsigned North = 1u << 0;
inline constexpr unsigned South = 1u << 1;
inline constexpr unsigned West = 1u << 2;
inline constexpr unsigned East = 1u << 3;
inline constexpr unsigned NorthWest = 1u << 4;
inline constexpr unsigned NorthEast = 1u << 5;
inline constexpr unsigned SouthWest = 1u << 6;
inline constexpr unsigned SouthEast = 1u << 7;
} // namespace Border

// The neighbour bits of a tile: isOther(dx, dy) tells whether the tile at that offset has the other biome
// (and lies on the map).
template <typename IsOther> [[nodiscard]] constexpr unsigned borderNeighbours(IsOther isOther) {
    using namespace Border;
    struct Offset {
        unsigned bit;
        int dx, dy;
    };
    constexpr Offset offsets[] = {{North, 0, -1},     {South, 0, 1},       {West, -1, 0},
                                  {East, 1, 0},       {NorthWest, -1, -1}, {NorthEast, 1, -1},
                                  {SouthWest, -1, 1}, {SouthEast, 1, 1}};
    unsigned bits = 0;
    for (const Offset& o : offsets) {
        if (isOther(o.dx, o.dy)) {
            bits |= o.bit;
        }
    }
    return bits;
}

// A border rule matches a tile whose neighbours include every `required` one and none of the
// `forbidden` ones. In an ordinary border sheet its frame is (pass column offset + column, row): the
// offset column holds the straight edges, the next the outer corners (the other biome only on a
// diagonal), the one after the inner corners (two sides and the diagonal between them). The shore sheet
// keeps every rule's frame in row 0, at shoreColumn; its other rows are the surf's later frames.
struct BorderRule {
    unsigned required;
    unsigned forbidden;
    unsigned column;
    unsigned row;
    unsigned shoreColumn;
};

// In the order they are tried: the first that matches decides.
inline constexpr std::array<BorderRule, 12> borderRules{{
    {Border::East | Border::SouthEast | Border::South, 0, 2, 3, 9},
    {Border::North | Border::NorthWest | Border::West, 0, 2, 0, 8},
    {Border::West | Border::SouthWest | Border::South, 0, 2, 1, 10},
    {Border::North | Border::NorthEast | Border::East, 0, 2, 2, 11},
    {Border::SouthWest, Border::South | Border::West, 1, 0, 5},
    {Border::NorthWest, Border::North | Border::West, 1, 1, 7},
    {Border::SouthEast, Border::East | Border::South, 1, 2, 4},
    {Border::NorthEast, Border::North | Border::East, 1, 3, 6},
    {Border::West, 0, 0, 0, 1},
    {Border::East, 0, 0, 1, 0},
    {Border::South, 0, 0, 2, 3},
    {Border::North, 0, 0, 3, 2},
}};

// Index into borderRules of the first rule that matches the neighbour bits; -1 when none does.
[[nodiscard]] constexpr int matchBorderRule(unsigned neighbours) {
    for (std::size_t i = 0; i < borderRules.size(); ++i) {
        const BorderRule& rule = borderRules[i];
        if ((neighbours & rule.required) == rule.required && (neighbours & rule.forbidden) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// One border pass dresses every tile of biome `a` that borders biome `b` with a frame of `sheet`.
struct BorderPass {
    Biome a;
    Biome b;
    const char* sheet;
    unsigned columnOffset;
    bool shore; // the animated shore, framed by shoreColumn and recorded for the surf's animation
};

// The world runs them in this order, and a later pass overwrites what an earlier one dressed, so the
// order decides a tile with two kinds of neighbour. Forest tiles are never dressed.
inline constexpr std::array<BorderPass, 6> borderPasses{{
    {Grass, DeWater, AssetFiles::grassWaterSheet, 0, false},
    {Grass, ShWater, AssetFiles::grassShallowWaterSheet, 0, false},
    {Grass, Desert, AssetFiles::grassDesertSheet, 0, false},
    {Grass, Beach, AssetFiles::grassBeachSheet, 0, false},
    {ShWater, DeWater, AssetFiles::waterSheet, 1, false},
    {Beach, ShWater, AssetFiles::shoreSheet, 0, true},
}};

// ---- Tiles ---------------------------------------------------------------------------------------------

struct Tile {
    unsigned x = 0;
    unsigned y = 0;
    bool operator==(const Tile&) const = default;
};

namespace TileDetail {
// A tile number already rounded to a whole number: a negative one wraps to a huge unsigned one, which
// every map test treats as outside; values beyond 32 bits (or not numbers at all) saturate instead of
// overflowing.
[[nodiscard]] inline unsigned wrap(double whole) {
    if (std::isnan(whole)) {
        return std::numeric_limits<unsigned>::max();
    }
    const double lowest = std::numeric_limits<std::int32_t>::min();
    const double highest = std::numeric_limits<std::int32_t>::max();
    return static_cast<unsigned>(static_cast<std::int32_t>(std::clamp(whole, lowest, highest)));
}
} // namespace TileDetail

// Two roundings. Flooring gives the tile a position really lies on; the snake and the road manager use
// it, so a crawl or a click a little past the top or left edge is outside the map and treated as such
// (the snake is put back, the click does nothing). The character truncates toward zero: up to a tile past
// the top or left edge it still counts as standing on the first row or column, so a character pushed
// there stays where it is and edge blocking keeps it from walking further, where flooring would snap it
// back to a tile corner in the middle of a step.
[[nodiscard]] inline unsigned truncatedTileNumber(float coordinate) {
    return TileDetail::wrap(std::trunc(static_cast<double>(coordinate) / tileSize));
}
[[nodiscard]] inline unsigned flooredTileNumber(float coordinate) {
    return TileDetail::wrap(std::floor(static_cast<double>(coordinate) / tileSize));
}
[[nodiscard]] inline Tile truncatedTile(float x, float y) {
    return {truncatedTileNumber(x), truncatedTileNumber(y)};
}
[[nodiscard]] inline Tile flooredTile(float x, float y) {
    return {flooredTileNumber(x), flooredTileNumber(y)};
}

// Unsigned comparison, so wrapped negative tile numbers are outside too.
[[nodiscard]] constexpr bool isOutside(Tile tile, unsigned width, unsigned height) {
    return tile.x >= width || tile.y >= height;
}

// The tile something outside the map is put back on. Near the map this is the walk that steps up if that
// tile is inside, else left, else down, else right, until it stands inside; from one tile beyond any edge
// it ends within two steps. A walk that has not ended by then never will (it runs away past the bottom or
// right corner), so after a few more steps the start is clamped to the nearest tile on the map instead.
// A start inside the map is returned as it is; empty when the map has no tiles.
[[nodiscard]] inline std::optional<Tile> findInsideTile(Tile start, unsigned width, unsigned height) {
    if (width == 0 || height == 0) {
        return std::nullopt;
    }
    constexpr int maxSteps = 8;
    Tile t = start;
    for (int step = 0; step < maxSteps && isOutside(t, width, height); ++step) {
        if (!isOutside({t.x, t.y - 1}, width, height)) {
            --t.y;
        } else if (!isOutside({t.x - 1, t.y}, width, height)) {
            --t.x;
        } else if (!isOutside({t.x, t.y + 1}, width, height)) {
            ++t.y;
        } else {
            ++t.x;
        }
    }
    if (isOutside(t, width, height)) {
        // A wrapped negative tile number clamps to the first tile, not the last.
        const auto nearest = [](unsigned v, unsigned size) {
            return v > static_cast<unsigned>(std::numeric_limits<std::int32_t>::max())
                       ? 0u
                       : std::min(v, size - 1);
        };
        t = Tile{nearest(start.x, width), nearest(start.y, height)};
    }
    return t;
}

} // namespace LUM
