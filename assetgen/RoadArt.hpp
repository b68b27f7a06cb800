#pragma once
// The road sheets. Each cell that a road shape uses shows the joins of that
// shape: a paved arm to each side whose neighbour carries road and a paved
// corner where both sides and the diagonal between them do. All arms have the
// same width and position, so pieces that meet across a tile edge always join.

#include "assetgen/Picture.hpp"

#include <cstdint>
#include <vector>

namespace LUM::AssetGen::Roads {

// The paved band of every arm: from Near to Far pixels across the tile.
inline constexpr int Near = 20;
inline constexpr int Far = 70;

// The joins a neighbour mask calls for, in the mask's own bit layout: a side
// bit when that neighbour carries road, a diagonal bit only when the diagonal
// and both sides next to it do.
[[nodiscard]] std::uint8_t joins(std::uint8_t mask);

// "LUMPath.png" (8 x 4) and "LUMTorg.png" (8 x 5).
[[nodiscard]] std::vector<Picture> paint();

} // namespace LUM::AssetGen::Roads
