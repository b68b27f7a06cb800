#pragma once
// The border sheets between biomes: four grass sheets, the water sheet with
// its shallow-to-deep frames, and the animated shore. Every frame paints the
// two materials exactly as their plain tiles do, so a border tile joins its
// plain neighbours and its bordered neighbours without a seam.

#include "assetgen/Picture.hpp"

#include <vector>

namespace LUM::AssetGen::Transitions {

// "grasswater.png", "grasswatersh.png", "grassdesert.png", "grassbeach.png",
// "water.png" and "beachwater.png".
[[nodiscard]] std::vector<Picture> paint();

} // namespace LUM::AssetGen::Transitions
