#pragma once
// Which edges of a tile show the neighbouring biome for each of the twelve
// border rules, and where each rule's frame sits in the sheets. The order is
// the order in which the world tries the rules.

#include <array>

namespace LUM::AssetGen {

struct Edges {
    bool north = false;
    bool east = false;
    bool south = false;
    bool west = false;
    // Outer corners: the neighbour shows only in that corner.
    bool northEast = false;
    bool southEast = false;
    bool southWest = false;
    bool northWest = false;
};

struct BorderFrame {
    int column; // added to the sheet's column offset
    int row;
    int shoreColumn; // column in the shore sheet, whose frames are all in row 0
    Edges edges;
};

inline constexpr std::array<BorderFrame, 12> borderFrames{{
    {2, 3, 9, {.east = true, .south = true}},
    {2, 0, 8, {.north = true, .west = true}},
    {2, 1, 10, {.south = true, .west = true}},
    {2, 2, 11, {.north = true, .east = true}},
    {1, 0, 5, {.southWest = true}},
    {1, 1, 7, {.northWest = true}},
    {1, 2, 4, {.southEast = true}},
    {1, 3, 6, {.northEast = true}},
    {0, 0, 1, {.west = true}},
    {0, 1, 0, {.east = true}},
    {0, 2, 3, {.south = true}},
    {0, 3, 2, {.north = true}},
}};

} // namespace LUM::AssetGen
