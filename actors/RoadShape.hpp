#pragma once
// Road tile shapes: which of the 47 shapes a road tile takes from the roads on
// its eight neighbours, and which sheet cell and transform draw that shape.
// Pure functions of their arguments, so the art can be checked against them
// without a window or an entity system.

#include <array>
#include <cstdint>

namespace LUM {

// The sheet a road picture is cut from: "Road::Path" (8 x 4) or "Road::Square" (8 x 5).
enum class RoadSheet : std::uint8_t { Path, Square };

// One cell of a road sheet.
struct RoadCell {
    RoadSheet sheet;
    unsigned column;
    unsigned row;
};

// How a shape is drawn: the cell of `pieces`[piece], scaled and then rotated
// (degrees, clockwise on screen) about the centre of the tile.
struct RoadPiece {
    unsigned piece;
    RoadCell cell;
    float scaleX;
    float scaleY;
    float rotation;
};

class RoadShape final {
public:
    RoadShape() = delete;

    // Neighbour bits of a mask, clockwise from the north-west.
    static constexpr std::uint8_t NorthWest = 0x01;
    static constexpr std::uint8_t North = 0x02;
    static constexpr std::uint8_t NorthEast = 0x04;
    static constexpr std::uint8_t East = 0x08;
    static constexpr std::uint8_t SouthEast = 0x10;
    static constexpr std::uint8_t South = 0x20;
    static constexpr std::uint8_t SouthWest = 0x40;
    static constexpr std::uint8_t West = 0x80;

    static constexpr unsigned ShapeCount = 47;
    static constexpr unsigned PieceCount = 34;

    // Tile offsets (dx, dy) of the eight neighbours, in bit order (bit i is
    // neighbourOffsets[i]); also the order in which a click queues neighbours.
    static constexpr std::array<std::array<int, 2>, 8> neighbourOffsets{
        {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}}};

    // The shape code (0 to 46) of a tile whose road-carrying neighbours are `mask`.
    [[nodiscard]] static std::uint8_t fromMask(std::uint8_t mask);

    // The fewest neighbours that give `code`: the joins its picture must show
    // (0 for the lone tile, 0xFF for the inner paved tile). fromMask(joinMask(c)) == c.
    [[nodiscard]] static std::uint8_t joinMask(std::uint8_t code);

    // The sheet cell of `pieces`[index]; index must be below PieceCount.
    [[nodiscard]] static RoadCell pieceCell(unsigned index);

    // How to draw a shape code; codes of ShapeCount and above draw as the lone tile 0,
    // so a corrupt code can never index past the piece table.
    [[nodiscard]] static RoadPiece piece(std::uint8_t code);
};

} // namespace LUM
