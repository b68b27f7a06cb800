#pragma once
// Desert and wild things: the cactus sheet of 30 x 30 pieces that stack into a
// cactus of any height with an arm near its top, its shadow, and the two snake
// sheets (crawling sideways and crawling up or down the screen).

#include "assetgen/Picture.hpp"

#include <vector>

namespace LUM::AssetGen::Critters {

// "LUMCactus.png" (3 x 6 cells of 30 x 30), "CactiColl.png", "Snake1.png"
// and "Snake2.png" (3 x 2 frames of 90 x 90).
[[nodiscard]] std::vector<Picture> paint();

} // namespace LUM::AssetGen::Critters
