#pragma once
// The colour that names each biome on the map picture, by biome id, as the graphics library's colours.
// The asset generator paints the map with these and the world reads the map back by them; both come
// from biomeRgba, the one place they are written.

#include "world/Biomes.hpp"

#include <SFML/Graphics/Color.hpp>
#include <array>

namespace LUM {

inline const std::array<sf::Color, biomeCount> biomeColors = [] {
    std::array<sf::Color, biomeCount> colors;
    for (unsigned id = 0; id < biomeCount; ++id) {
        colors[id] = sf::Color(biomeRgba[id].r, biomeRgba[id].g, biomeRgba[id].b, biomeRgba[id].a);
    }
    return colors;
}();

} // namespace LUM
