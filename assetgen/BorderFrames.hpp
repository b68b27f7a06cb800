#pragma once
// Which edges of a tile show the neighbouring biome for each of the world's
// twelve border rules, and where each rule's frame sits in the sheets, in the
// order in which the world tries the rules. Derived from the world's rule
// table, so the frames are painted for exactly the rules the world applies.

#include "world/MapVocabulary.hpp"

#include <array>
#include <cstddef>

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

namespace BorderFramesDetail {
// A rule's frame shows the neighbours it requires; an inner corner's diagonal lies between its two sides,
// so only a diagonal required on its own is an outer corner.
constexpr BorderFrame frameOf(const BorderRule& rule) {
    const auto has = [&](unsigned bit) {
        return (rule.required & bit) != 0;
    };
    Edges e;
    e.north = has(Border::North);
    e.east = has(Border::East);
    e.south = has(Border::South);
    e.west = has(Border::West);
    e.northEast = has(Border::NorthEast) && !e.north && !e.east;
    e.southEast = has(Border::SouthEast) && !e.south && !e.east;
    e.southWest = has(Border::SouthWest) && !e.south && !e.west;
    e.northWest = has(Border::NorthWest) && !e.north && !e.west;
    return {static_cast<int>(rule.column), static_cast<int>(rule.row), static_cast<int>(rule.shoreColumn), e};
}

constexpr std::array<BorderFrame, borderRules.size()> framesOf() {
    std::array<BorderFrame, borderRules.size()> frames{};
    for (std::size_t i = 0; i < borderRules.size(); ++i) {
        frames[i] = frameOf(borderRules[i]);
    }
    return frames;
}
} // namespace BorderFramesDetail

inline constexpr std::array<BorderFrame, borderRules.size()> borderFrames = BorderFramesDetail::framesOf();

} // namespace LUM::AssetGen
