#pragma once
// What a map picture makes of each tile: its ground frame and the trees and cacti planted on it, with
// their offsets and entity numbers. The rules and the order of their random draws live here once, with
// no graphics, for the client that builds its world from them and the server that must know the same
// trees by the same numbers.

#include <cstdint>
#include <functional>
#include <vector>

namespace LUM {

class MapLayout final {
public:
    // Start-up makes three entities before the world plants anything (the engine's, the game core's
    // and the world's), and each planting takes the next number.
    static constexpr std::uint32_t firstPlantedEntity = 4;

    struct Frame {
        unsigned column = 0;
        unsigned row = 0;
        bool operator==(const Frame&) const = default;
    };

    struct Planting {
        enum class Kind : std::uint8_t { Tree, Cactus };
        Kind kind = Kind::Tree;
        unsigned x = 0; // the tile
        unsigned y = 0;
        int dx = 0; // the foot's offset from the tile's corner, -45 to 44
        int dy = 0;
        // The foot in world units.
        [[nodiscard]] float footX() const;
        [[nodiscard]] float footY() const;
        bool operator==(const Planting&) const = default;
    };

    // Told, tile by tile in the order the draws are made (columns outside, rows inside), each tile's
    // biome and ground frame, and each planting right after the tile that made it.
    struct Visitor {
        virtual ~Visitor() = default;
        virtual void tile(unsigned x, unsigned y, unsigned biome, Frame frame) = 0;
        virtual void plant(const Planting& planting) = 0;
    };

    // Lays out a map of `width` x `height` tiles whose biomes `biomeAt` gives. Every client and the
    // server must make exactly these draws in exactly this order, or a tree felled on one names a
    // different tree on the others: do not add, drop or reorder a draw.
    static void layOut(unsigned width, unsigned height,
                       const std::function<unsigned(unsigned, unsigned)>& biomeAt, Visitor& visitor);

    // Only the plantings, in planting order: planting i has the entity number firstPlantedEntity + i.
    [[nodiscard]] static std::vector<Planting>
    plantings(unsigned width, unsigned height, const std::function<unsigned(unsigned, unsigned)>& biomeAt);
};

} // namespace LUM
