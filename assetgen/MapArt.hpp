#pragma once
// The world map: one pixel per tile, its colour naming the biome. An island
// in a deep sea with beaches, grassland, forests, a desert, lakes and a river,
// open grassland around the start tile (128, 128), and only biome pairs that
// the world knows how to border touching each other.

#include "assetgen/Picture.hpp"
#include "world/MapVocabulary.hpp"

#include <cstdint>
#include <vector>

namespace LUM::AssetGen::Map {

// The world's biome ids; each is painted in biomeColors[id].
using Biome = LUM::Biome;
using enum LUM::Biome;

inline constexpr unsigned Size = 256;
// True when the two biomes may share an edge or a corner.
[[nodiscard]] bool mayTouch(Biome a, Biome b);

// The biome grid, index x + y * Size.
[[nodiscard]] std::vector<Biome> generate(std::uint32_t seed);

// "Example Chunk.png".
[[nodiscard]] Picture paint();

} // namespace LUM::AssetGen::Map
