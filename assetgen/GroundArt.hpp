#pragma once
// The ground materials. Each is a function of the pixel inside a 90 x 90 tile
// that repeats exactly with period 90, so a tile joins itself and every
// transition frame can paint the same material at the same pixel as the plain
// tile beside it: that is what makes the borders seamless. Since the world
// lays the same plain frame on most tiles, a material holds no light or dark
// shape broader than about 15 pixels, and no distinct mark, that the eye
// could follow from tile to tile.

#include "assetgen/Picture.hpp"

#include <SFML/Graphics/Color.hpp>
#include <vector>

namespace LUM::AssetGen::Ground {

inline constexpr int Tile = 90;

[[nodiscard]] sf::Color grass(int x, int y);
[[nodiscard]] sf::Color desert(int x, int y);
[[nodiscard]] sf::Color beach(int x, int y);
[[nodiscard]] sf::Color deepWater(int x, int y);
[[nodiscard]] sf::Color shallowWater(int x, int y);

// "grass.png" (2 x 2: (1, 1) plain, the others with flowers and stones),
// "desert.png" (1 x 1) and "beach.png" (1 x 2: (0, 1) plain, (0, 0) with shells).
[[nodiscard]] std::vector<Picture> paint();

} // namespace LUM::AssetGen::Ground
