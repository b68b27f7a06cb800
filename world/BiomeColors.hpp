#pragma once
// The colour that names each biome on the map picture, by biome id. The asset generator paints the map
// with these and the world reads the map back by them, so they must come from one place. Id 0 (no biome)
// is transparent: the generator never paints it and the world never matches it.

#include <SFML/Graphics/Color.hpp>
#include <array>

namespace LUM {

inline const std::array<sf::Color, 7> biomeColors{{{0, 0, 0, 0},
                                                   {18, 152, 0, 255},
                                                   {30, 255, 0, 255},
                                                   {64, 49, 252, 255},
                                                   {16, 4, 184, 255},
                                                   {167, 179, 108, 255},
                                                   {218, 255, 47, 255}}};

} // namespace LUM
