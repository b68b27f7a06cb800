#pragma once
// The biome ids, their names and the colour that names each on the map picture, and the tile size:
// the part of the map's vocabulary that needs no graphics library, so that the game server reads
// the same map by the same words.

#include <array>
#include <cstdint>
#include <string_view>

namespace LUM {

// Biome ids; 0 is an unknown colour or a tile outside the map.
enum Biome : unsigned { None = 0, Forest = 1, Grass = 2, ShWater = 3, DeWater = 4, Desert = 5, Beach = 6 };

inline constexpr unsigned biomeCount = 7; // ids 0 to 6

// The name of each id, by id; biomeRgba holds the map colour of each. Id 0 has no
// name.
inline constexpr std::array<std::string_view, biomeCount> biomeNames{"",        "Forest", "Grass", "ShWater",
                                                                     "DeWater", "Desert", "Beach"};
// The colour of each biome on the map picture, by id. Id 0 (no biome) is transparent: the generator
// never paints it and the world never matches it.
struct MapColor {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    bool operator==(const MapColor&) const = default;
};
inline constexpr std::array<MapColor, biomeCount> biomeRgba{{{0, 0, 0, 0},
                                                             {18, 152, 0, 255},
                                                             {30, 255, 0, 255},
                                                             {64, 49, 252, 255},
                                                             {16, 4, 184, 255},
                                                             {167, 179, 108, 255},
                                                             {218, 255, 47, 255}}};

// The first id (in id order) whose colour equals c in all four channels, so a pixel whose alpha is not
// 255 has no biome; 0 when none matches.
[[nodiscard]] constexpr unsigned biomeFromRgba(const MapColor& c) {
    for (unsigned id = 1; id < biomeCount; ++id) {
        if (biomeRgba[id] == c) {
            return id;
        }
    }
    return None;
}

[[nodiscard]] constexpr bool isWater(unsigned biome) {
    return biome == ShWater || biome == DeWater;
}

// World units per tile side: tile (x, y) covers [x * 90, x * 90 + 90) by [y * 90, y * 90 + 90).
inline constexpr float tileSize = 90.0f;

} // namespace LUM
