#pragma once
// The world map: one pixel per tile, its colour naming the biome. An island
// in a deep sea with beaches, grassland, forests, a desert, lakes and a river,
// open grassland around the start tile (128, 128), and only biome pairs that
// the world knows how to border touching each other.

#include "assetgen/Picture.hpp"

#include <SFML/Graphics/Color.hpp>
#include <array>
#include <cstdint>
#include <vector>

namespace LUM::AssetGen::Map {

enum Biome : std::uint8_t {
    None = 0,
    Forest = 1,
    Grass = 2,
    ShWater = 3,
    DeWater = 4,
    Desert = 5,
    Beach = 6
};

inline constexpr unsigned Size = 256;
inline const std::array<sf::Color, 7> colors{{{0, 0, 0, 0},
                                              {18, 152, 0, 255},
                                              {30, 255, 0, 255},
                                              {64, 49, 252, 255},
                                              {16, 4, 184, 255},
                                              {167, 179, 108, 255},
                                              {218, 255, 47, 255}}};

// True when the two biomes may share an edge or a corner.
[[nodiscard]] bool mayTouch(Biome a, Biome b);

// The biome grid, index x + y * Size.
[[nodiscard]] std::vector<Biome> generate(std::uint32_t seed);

// "Example Chunk.png".
[[nodiscard]] Picture paint();

} // namespace LUM::AssetGen::Map
