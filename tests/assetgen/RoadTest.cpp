// For every one of the 256 neighbour masks, the road piece that the shape
// rules pick, drawn with its transform, must carry road across an edge of
// the tile exactly where the neighbour on that side has road, and fill a
// corner only where both sides and the diagonal between them do. Then laid
// roads always join.

#include "actors/RoadShape.hpp"
#include "assetgen/RoadArt.hpp"
#include "tests/assetgen/GeneratedAssets.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

namespace LUM::AssetGen::Testing {
namespace {

constexpr int Tile = 90;

// The tile as drawn: the piece's cell scaled, then turned about its centre,
// as a sprite with origin (45, 45) draws it.
sf::Image drawPiece(const sf::Image& sheet, const RoadPiece& piece) {
    sf::Image out;
    out.create(Tile, Tile, sf::Color::Transparent);
    const double angle = piece.rotation * 3.14159265358979 / 180;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (int y = 0; y < Tile; ++y) {
        for (int x = 0; x < Tile; ++x) {
            const double dx = x + 0.5 - 45;
            const double dy = y + 0.5 - 45;
            const double ux = (dx * c + dy * s) / piece.scaleX + 45;
            const double uy = (-dx * s + dy * c) / piece.scaleY + 45;
            const int sx = static_cast<int>(std::floor(ux));
            const int sy = static_cast<int>(std::floor(uy));
            out.setPixel(x, y,
                         sheet.getPixel(static_cast<int>(piece.cell.column) * Tile + sx,
                                        static_cast<int>(piece.cell.row) * Tile + sy));
        }
    }
    return out;
}

bool paved(const sf::Image& tile, int x, int y) {
    return tile.getPixel(x, y).a >= 128;
}

TEST(RoadPieces, JoinTheirNeighboursForEveryMask) {
    const sf::Image path = loadPicture("LUMPath.png");
    const sf::Image square = loadPicture("LUMTorg.png");
    std::ostringstream failures;
    int failed = 0;
    for (unsigned mask = 0; mask < 256; ++mask) {
        const auto bits = static_cast<std::uint8_t>(mask);
        auto has = [bits](std::uint8_t bit) {
            return (bits & bit) != 0;
        };
        const std::uint8_t code = RoadShape::fromMask(bits);
        const RoadPiece piece = RoadShape::piece(code);
        const sf::Image tile = drawPiece(piece.cell.sheet == RoadSheet::Path ? path : square, piece);

        // Each edge: the side's neighbour, and the corners at its two ends.
        struct Edge {
            const char* name;
            std::uint8_t side, before, beforeSide, after, afterSide;
            bool horizontal;
            int fixed;
        };
        const Edge edges[] = {
            {"north", RoadShape::North, RoadShape::NorthWest, RoadShape::West, RoadShape::NorthEast,
             RoadShape::East, true, 0},
            {"south", RoadShape::South, RoadShape::SouthWest, RoadShape::West, RoadShape::SouthEast,
             RoadShape::East, true, Tile - 1},
            {"west", RoadShape::West, RoadShape::NorthWest, RoadShape::North, RoadShape::SouthWest,
             RoadShape::South, false, 0},
            {"east", RoadShape::East, RoadShape::NorthEast, RoadShape::North, RoadShape::SouthEast,
             RoadShape::South, false, Tile - 1},
        };
        for (const Edge& edge : edges) {
            const bool middle = has(edge.side);
            const bool first = middle && has(edge.before) && has(edge.beforeSide);
            const bool last = middle && has(edge.after) && has(edge.afterSide);
            // Away from the arm's rim by a few pixels, where the answer is unambiguous.
            for (int t = 0; t < Tile; ++t) {
                bool expected = false;
                if (t < Roads::Near - 3) {
                    expected = first;
                } else if (t >= Roads::Near + 3 && t < Roads::Far - 3) {
                    expected = middle;
                } else if (t >= Roads::Far + 3) {
                    expected = last;
                } else {
                    continue;
                }
                const int x = edge.horizontal ? t : edge.fixed;
                const int y = edge.horizontal ? edge.fixed : t;
                if (paved(tile, x, y) != expected) {
                    if (++failed <= 10) {
                        failures << "mask 0x" << std::hex << mask << std::dec << " (shape " << int(code)
                                 << "): the " << edge.name << " edge at " << t << " is "
                                 << (expected ? "bare" : "paved") << "\n";
                    }
                    break;
                }
            }
        }
    }
    EXPECT_EQ(failed, 0) << failures.str();
}

} // namespace
} // namespace LUM::AssetGen::Testing
