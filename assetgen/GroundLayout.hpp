#pragma once
// Which ground frame the world lays on each map tile: the plain frame of its
// biome, then the world's own border passes and rules, later passes winning.
// The contact sheet composes scenes with it and the tests walk the whole map
// with it to find seams.

#include <SFML/Graphics/Image.hpp>
#include <string>

namespace LUM::AssetGen::GroundLayout {

struct Frame {
    std::string file; // empty where the tile has no ground
    int column = 0;
    int row = 0;
};

// Biome id of the map pixel (x, y); 0 for an unknown colour or outside the map.
[[nodiscard]] int biomeAt(const sf::Image& map, int x, int y);

// `variant` in [0, 1) stands for the world's random pick of a ground variant
// (values of 0.9 and above pick one); shore tiles show row `shoreRow` of the surf.
[[nodiscard]] Frame frameAt(const sf::Image& map, int x, int y, double variant, int shoreRow);

} // namespace LUM::AssetGen::GroundLayout
