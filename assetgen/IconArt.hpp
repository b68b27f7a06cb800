#pragma once
// The game's icon: a tree and a cut log on a round island of grass, painted
// as 64 x 64 pixel art and shown at four times that size, so that its few
// bold shapes still read when the desktop shrinks it to 32 pixels.

#include "assetgen/Picture.hpp"

namespace LUM::AssetGen::Icon {

// "lumenfold.png", 256 x 256 with a transparent background.
[[nodiscard]] Picture paint();

} // namespace LUM::AssetGen::Icon
