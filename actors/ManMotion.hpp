#pragma once
// The arithmetic of a player character, kept apart from the component so that
// each rule can be checked without a window, an entity system or a map: top
// speed, floors and sinking, falling, steering, staying on the map, the music
// switch, and the choice of walk animation and hair frame.

#include "engine/Vector2.hpp"
#include "world/MapVocabulary.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace LUM::ManMotion {

inline constexpr float walkSpeed = 270.0f;
using LUM::tileSize;
inline constexpr float jumpSpeed = 480.0f;
// The vertical speed a falling character approaches.
inline constexpr double fallTerminalSpeed = -1177.2;
// Deeper than this in water, the character counts as swimming.
inline constexpr float submersionDepth = -15.0f;

// 270 walking, 675 with Run fully pressed.
[[nodiscard]] float topSpeed(float run);

// Height of the ground the character stands on: below 0 where it sinks in.
[[nodiscard]] float floorHeight(unsigned biome);

// Swimming starts below -15 in water and lasts while at -15 or deeper.
[[nodiscard]] bool isSubmerged(bool wasSubmerged, unsigned biome, float z);

// One step of falling: the vertical speed approaches the terminal speed by
// dt of the difference, in double precision.
[[nodiscard]] float fall(float vz, float dt);

// The steering the binds ask for: never longer than 1 before scaling by the
// top speed, so diagonal input is no faster than straight input.
[[nodiscard]] Vesk::Math::Vector2 wantedDirection(float up, float down, float left, float right,
                                                  float maxSpeed);

// The horizontal speed follows the wanted one by dt x 8 of the difference and
// is then held inside [-maxSpeed, maxSpeed] on each axis.
[[nodiscard]] Vesk::Math::Vector2 steer(Vesk::Math::Vector2 speed, Vesk::Math::Vector2 wanted, float dt,
                                        float maxSpeed);

using LUM::findInsideTile;
using LUM::isOutside;
using LUM::Tile;

// The tile under a position, truncated toward zero (see the map vocabulary for why the character
// truncates where the snake floors).
[[nodiscard]] inline Tile tileOf(float x, float y) {
    return truncatedTile(x, y);
}

// A speed component that would carry the character off the map from this
// tile is zeroed.
[[nodiscard]] Vesk::Math::Vector2 blockAtEdges(Vesk::Math::Vector2 speed, Tile tile, unsigned width,
                                               unsigned height);

// The track to start when the biome underfoot changes from `lastBiome` to
// `biome`, or null when the music stays as it is.
[[nodiscard]] const char* musicFor(unsigned biome, unsigned lastBiome);

// "Idle" at a squared speed of 270 or less, otherwise the eight-way name of
// the direction of travel ("Up", "DownLeft", "Right", ...).
[[nodiscard]] std::string chooseAnimation(Vesk::Math::Vector2 speed);

// How far the walk animation advances in one update: three times faster once
// the squared speed passes 300.
[[nodiscard]] float animationTime(Vesk::Math::Vector2 speed, float dt);

// Tiles a new player may first stand on reach this far from the start tile on each side.
inline constexpr unsigned spawnReach = 2;

// A new player's first place, picked by `seed` among the Grass tiles within `spawnReach` of the
// start tile (128, 128), which is Grass itself; somewhere inside the tile, clear of its edges. Where
// no such tile exists, the start point. `biomeAt(x, y)` gives a tile's biome.
template <class BiomeAt> [[nodiscard]] Vesk::Math::Vector2 spawnPoint(std::uint32_t seed, BiomeAt biomeAt) {
    constexpr unsigned start = 128;
    unsigned count = 0;
    Tile tiles[(2 * spawnReach + 1) * (2 * spawnReach + 1)];
    for (unsigned y = start - spawnReach; y <= start + spawnReach; ++y) {
        for (unsigned x = start - spawnReach; x <= start + spawnReach; ++x) {
            if (biomeAt(x, y) == Grass) {
                tiles[count++] = {x, y};
            }
        }
    }
    if (count == 0) {
        return {start * tileSize, start * tileSize};
    }
    const Tile tile = tiles[seed % count];
    // Up to 25 units either way from the tile's centre.
    const auto offset = [](std::uint32_t bits) {
        return static_cast<float>(bits % 51) - 25.0f;
    };
    return {static_cast<float>(tile.x) * tileSize + tileSize / 2 + offset(seed >> 8),
            static_cast<float>(tile.y) * tileSize + tileSize / 2 + offset(seed >> 20)};
}

// The swing that faces a tree `toTree` away: "ChopRight", "ChopLeft", "ChopDown" or "ChopUp", by
// the larger of the two distances (up and down when they are equal).
[[nodiscard]] const char* chopAnimation(Vesk::Math::Vector2 toTree);

struct HairFrame {
    unsigned column = 0;
    bool mirrored = false;
    // False for a name the hair sheet has no frame for: the previous frame stays.
    bool known = false;
};

[[nodiscard]] HairFrame hairFrame(const std::string& animationName);

} // namespace LUM::ManMotion
