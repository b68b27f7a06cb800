#pragma once
// The tree sheet and its companions. "tree.png" (720 x 540) holds, at fixed
// rectangles, the crown, the branches with and without leaves, the trunk in
// three stages of chopping, the stump and the fallen trunk; every piece is
// painted so that stacked at its origin it meets the piece above and below.

#include "assetgen/Picture.hpp"

#include <vector>

namespace LUM::AssetGen::Trees {

// "tree.png", "Treecoll.png" (the shadow, centred on (120, 56)) and "axe.png".
[[nodiscard]] std::vector<Picture> paint();

} // namespace LUM::AssetGen::Trees
