/*
 * Checks the functions that turn a tile's eight neighbours into a shape code and the code into a
 * piece of a road sheet. In a mask the bits run clockwise from north-west (0x01) through north
 * (0x02) to west (0x80). fromMask gives the code, joinMask leads from a code back to a mask, and
 * piece adds the sheet cell, mirroring and rotation to draw.
 */
#include "actors/RoadShape.hpp"

#include <gtest/gtest.h>
#include <set>

namespace LUM {
namespace {

TEST(RoadShape, MasksPickTheirShapes) {
    struct Case {
        std::uint8_t mask;
        std::uint8_t code;
    };
    // A diagonal joins when both straight neighbours beside it are paved. 0x03 is north and
    // north-west without west, so it gives 21 just as 0x02 does.
    const Case cases[] = {
        {0x00, 0},  // lone tile
        {0xFF, 1},  // paved all round
        {0x88, 20}, // inside an east-west run
        {0x22, 19}, // inside a north-south run
        {0x51, 0},  // diagonal neighbours only do not join
        {0x02, 21}, {0x08, 22}, {0x20, 23},
        {0x80, 24}, {0x03, 21}, // a dead end with a diagonal still ends north
        {0xAA, 10},             // crossroads
        {0x0E, 2},              // paved corner
        {0xEF, 25},             // paved but for the south-east
        {0xBB, 37},             // all four ways and two opposite corners
        {0xFD, 7},              // no road north: the open north edge of a paved block
    };
    for (const Case& c : cases) {
        // The fields are bytes, which a stream prints as characters; as int they show up as
        // numbers in a failure message.
        EXPECT_EQ(int(RoadShape::fromMask(c.mask)), int(c.code)) << "mask 0x" << std::hex << int(c.mask);
    }
}

// Codes survive the way through joinMask and back, but masks need not: 0x02 and 0x03 share code
// 21.
TEST(RoadShape, EveryCodeIsReachableFromItsJoinMask) {
    std::set<int> reached;
    for (unsigned mask = 0; mask < 256; ++mask) {
        reached.insert(RoadShape::fromMask(static_cast<std::uint8_t>(mask)));
    }
    EXPECT_EQ(reached.size(), RoadShape::ShapeCount);
    for (unsigned code = 0; code < RoadShape::ShapeCount; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        EXPECT_EQ(int(RoadShape::fromMask(RoadShape::joinMask(c))), int(c)) << "code " << code;
    }
}

TEST(RoadShape, PiecesComeFromTheRightSheetWithTheirTransforms) {
    for (unsigned code = 0; code < RoadShape::ShapeCount; ++code) {
        const RoadPiece p = RoadShape::piece(static_cast<std::uint8_t>(code));
        // Codes 0 and 10 to 24 are drawn from the Path sheet, the rest from the Square sheet.
        const bool squareCode = (code >= 1 && code <= 9) || code >= 25;
        EXPECT_EQ(p.cell.sheet, squareCode ? RoadSheet::Square : RoadSheet::Path) << "code " << code;
        if (code < 29) {
            EXPECT_EQ(p.piece, code);
            EXPECT_EQ(p.scaleX, 1);
            EXPECT_EQ(p.scaleY, 1);
            EXPECT_EQ(p.rotation, 0);
        }
    }
    struct Case {
        std::uint8_t code;
        unsigned piece;
        float scaleX, scaleY, rotation;
    };
    // These codes reuse pieces 29 to 33 by mirroring and turning them: 43, 45 and 46 are piece 33
    // at 90, 0 and 180 degrees.
    const Case cases[] = {
        {29, 29, -1, 1, 0},   {32, 29, -1, -1, 0}, {34, 29, 1, -1, 270},
        {36, 30, -1, 1, 180}, {38, 31, -1, 1, 0},  {40, 32, 1, 1, 90},
        {43, 33, 1, 1, 90},   {45, 33, 1, 1, 0},   {46, 33, 1, 1, 180},
    };
    for (const Case& c : cases) {
        const RoadPiece p = RoadShape::piece(c.code);
        EXPECT_EQ(p.piece, c.piece) << "code " << int(c.code);
        EXPECT_EQ(p.scaleX, c.scaleX) << "code " << int(c.code);
        EXPECT_EQ(p.scaleY, c.scaleY) << "code " << int(c.code);
        EXPECT_EQ(p.rotation, c.rotation) << "code " << int(c.code);
    }
    const RoadCell first = RoadShape::pieceCell(0);
    EXPECT_EQ(first.sheet, RoadSheet::Path);
    EXPECT_EQ(first.column, 3u);
    EXPECT_EQ(first.row, 0u);
    const RoadCell last = RoadShape::pieceCell(33);
    EXPECT_EQ(last.sheet, RoadSheet::Square);
    EXPECT_EQ(last.column, 1u);
    EXPECT_EQ(last.row, 4u);
}

TEST(RoadShape, ACorruptCodeDrawsAsALoneTile) {
    // 200 is no shape code, so it must fall back to piece 0.
    const RoadPiece p = RoadShape::piece(200);
    EXPECT_EQ(p.piece, 0u);
    EXPECT_EQ(p.cell.sheet, RoadSheet::Path);
}

} // namespace
} // namespace LUM
