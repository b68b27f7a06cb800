/*
 * Reduces the 256 possible neighbour masks to shape codes and maps each code to a picture. A mask
 * is matched against an ordered pattern table; the code then names a cell directly, or goes
 * through a table of mirrored and turned variants. The tables depend on each other by position, so
 * their entries cannot be reordered on their own.
 */
#include "actors/RoadShape.hpp"

#include <cassert>
#include <utility>

namespace LUM {

namespace {

// Tried in order; the first pattern whose bits are all present wins. Fuller
// patterns come first so that a paved square is never drawn as a path.
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 41> patterns{{
    {0xEF, 25}, {0xBF, 26}, {0xFB, 27}, {0xFE, 28}, {0xFA, 43}, {0xAF, 44}, {0xBE, 45},
    {0xEB, 46}, {0x8F, 6},  {0xF8, 7},  {0x3E, 8},  {0xE3, 9},  {0xBB, 37}, {0xEE, 38},
    {0xBA, 39}, {0xEA, 40}, {0xAB, 41}, {0xAE, 42}, {0xE8, 29}, {0xB8, 30}, {0x8E, 31},
    {0x8B, 32}, {0x2E, 33}, {0xA3, 34}, {0x3A, 35}, {0xE2, 36}, {0x0E, 2},  {0x83, 3},
    {0x38, 4},  {0xE0, 5},  {0xAA, 10}, {0xA8, 11}, {0x8A, 12}, {0xA2, 13}, {0x2A, 14},
    {0x82, 15}, {0xA0, 16}, {0x0A, 17}, {0x28, 18}, {0x22, 19}, {0x88, 20},
}};

constexpr RoadCell path(unsigned column, unsigned row) {
    return {RoadSheet::Path, column, row};
}
constexpr RoadCell square(unsigned column, unsigned row) {
    return {RoadSheet::Square, column, row};
}

// The index is the piece number. Pieces 0 to 28 belong to the shape codes of the same number; 29
// to 33 are reached only through `variants`, and codes 30 to 33 do not mean pieces 30 to 33.
constexpr std::array<RoadCell, RoadShape::PieceCount> cells{{
    path(3, 0),   square(0, 0), square(2, 2), square(1, 2), square(3, 2), square(0, 2), square(2, 1),
    square(0, 1), square(3, 1), square(1, 1), path(2, 0),   path(3, 2),   path(0, 2),   path(2, 2),
    path(1, 2),   path(1, 3),   path(0, 3),   path(2, 3),   path(3, 3),   path(0, 0),   path(1, 0),
    path(3, 1),   path(2, 1),   path(0, 1),   path(1, 1),   square(3, 3), square(0, 3), square(2, 3),
    square(1, 3), square(2, 0), square(3, 0), square(1, 0), square(0, 4), square(1, 4),
}};

struct Variant {
    unsigned piece;
    float scaleX;
    float scaleY;
    float rotation;
};

// Codes 29 to 46 reuse a few corner pictures, mirrored or turned.
constexpr std::array<Variant, RoadShape::ShapeCount - 29> variants{{
    {29, -1, 1, 0},   // 29
    {29, 1, 1, 0},    // 30
    {29, 1, -1, 0},   // 31
    {29, -1, -1, 0},  // 32
    {29, 1, 1, 270},  // 33
    {29, 1, -1, 270}, // 34
    {30, 1, 1, 180},  // 35
    {30, -1, 1, 180}, // 36
    {31, 1, 1, 0},    // 37
    {31, -1, 1, 0},   // 38
    {32, 1, 1, 0},    // 39
    {32, 1, 1, 90},   // 40
    {32, 1, 1, 180},  // 41
    {32, 1, 1, 270},  // 42
    {33, 1, 1, 90},   // 43
    {33, 1, 1, 270},  // 44
    {33, 1, 1, 0},    // 45
    {33, 1, 1, 180},  // 46
}};

} // namespace

// Extra bits are ignored once a pattern fits: 0x0F (north-west, north, north-east, east) fails the
// fuller patterns, contains 0x0E and gives code 2.
std::uint8_t RoadShape::fromMask(std::uint8_t mask) {
    if (mask == 0) {
        return 0;
    }
    // Tested ahead of the table, since a full mask contains every pattern and would match the
    // first one, giving 25.
    if (mask == 0xFF) {
        return 1;
    }
    for (const auto& [pattern, code] : patterns) {
        if ((mask & pattern) == pattern) {
            return code;
        }
    }
    // The table holds all six pairs of straight neighbours, so at most one straight bit is left
    // here and the order of these four tests does not matter.
    if ((mask & North) != 0) {
        return 21;
    }
    if ((mask & East) != 0) {
        return 22;
    }
    if ((mask & South) != 0) {
        return 23;
    }
    if ((mask & West) != 0) {
        return 24;
    }
    // Diagonal neighbours alone do not join: the tile stands alone.
    return 0;
}

std::uint8_t RoadShape::joinMask(std::uint8_t code) {
    switch (code) {
    case 1:
        return 0xFF;
    case 21:
        return North;
    case 22:
        return East;
    case 23:
        return South;
    case 24:
        return West;
    default:
        break;
    }
    for (const auto& [pattern, patternCode] : patterns) {
        if (patternCode == code) {
            return pattern;
        }
    }
    return 0;
}

// The assert stops debug builds; with NDEBUG a bad index falls back to cell 0.
RoadCell RoadShape::pieceCell(unsigned index) {
    assert(index < PieceCount);
    return cells[index < PieceCount ? index : 0];
}

RoadPiece RoadShape::piece(std::uint8_t code) {
    if (code >= ShapeCount) {
        code = 0;
    }
    if (code < 29) {
        return {code, cells[code], 1, 1, 0};
    }
    // Code 36 takes variants[7]: piece 30, which is square cell (3, 0), mirrored left to right and
    // turned by 180 degrees.
    const Variant& variant = variants[code - 29];
    return {variant.piece, cells[variant.piece], variant.scaleX, variant.scaleY, variant.rotation};
}

} // namespace LUM
