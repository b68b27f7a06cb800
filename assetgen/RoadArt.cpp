/*
 * Paints the road pieces into two sheets, one cell per piece. For each shape code, paint asks
 * RoadShape which piece shows it and how it is scaled and turned, and skips pieces already done.
 * The code's join mask is reduced by joins, then carried back through the transform by untransform
 * to get the joins of the unturned piece. A Pattern built from those bits tells paintCell which
 * pixels are road, and kerb, cobbles and shadow all follow from that one test.
 */
#include "assetgen/RoadArt.hpp"

#include "actors/RoadShape.hpp"
#include "assetgen/Palette.hpp"
#include "assetgen/Rng.hpp"
#include "world/AssetFiles.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace LUM::AssetGen::Roads {

namespace {

constexpr int Tile = 90;

// Directions of the mask bits, clockwise from the north-west.
constexpr std::array<std::array<int, 2>, 8> directions{
    {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}}};

// Gives 0 for an offset that is not a direction, the same as the north-west bit, so callers must
// keep (0, 0) away; paved handles the centre first.
int bitOf(int dx, int dy) {
    for (int i = 0; i < 8; ++i) {
        if (directions[i][0] == dx && directions[i][1] == dy) {
            return i;
        }
    }
    return 0;
}

// The joins a piece must show so that, scaled and then turned as the shape
// is drawn, it shows `shape`.
std::uint8_t untransform(std::uint8_t shape, float scaleX, float scaleY, float rotation) {
    // Masking with 3 also brings negative turns into range: -90 degrees becomes -1, then 3
    // clockwise quarters.
    const int quarter = static_cast<int>(std::lround(rotation / 90.0f)) & 3;
    std::uint8_t piece = 0;
    for (int i = 0; i < 8; ++i) {
        // Mirroring comes before turning, and swapping them would give other joins for a mirrored
        // piece.
        int x = directions[i][0] * (scaleX < 0 ? -1 : 1);
        int y = directions[i][1] * (scaleY < 0 ? -1 : 1);
        for (int q = 0; q < quarter; ++q) {
            // A clockwise quarter turn on screen, where y grows downwards.
            const int turned = -y;
            y = x;
            x = turned;
        }
        // Each piece direction is carried forward and looked up in the shape, so no inverse is
        // needed. With a 90-degree turn, north (0, -1) lands on (1, 0), so the piece's north join
        // is the shape's east join.
        if (shape & (1U << bitOf(x, y))) {
            piece |= static_cast<std::uint8_t>(1U << i);
        }
    }
    return piece;
}

// Splits a cell at Near and Far into a centre, four arms and four corners. The centre is paved
// apart from its rounded corners; an arm is paved by its own bit.
class Pattern final {
public:
    explicit Pattern(std::uint8_t joins) : bits(joins) {}

    // Whether the pixel is paved; pixels beyond the cell read as the nearest
    // edge pixel, because the road there belongs to the neighbour and goes on.
    [[nodiscard]] bool paved(int x, int y) const {
        x = std::clamp(x, 0, Tile - 1);
        y = std::clamp(y, 0, Tile - 1);
        const int cx = x < Near ? -1 : (x >= Far ? 1 : 0);
        const int cy = y < Near ? -1 : (y >= Far ? 1 : 0);
        if (cx == 0 && cy == 0) {
            return !roundedAway(x, y);
        }
        // A corner needs both neighbouring arms besides its own bit, or it would be a loose patch
        // of road.
        return (bits & (1U << bitOf(cx, cy))) != 0 && (cx == 0 || cy == 0 || sidesOf(cx, cy));
    }

private:
    [[nodiscard]] bool has(int dx, int dy) const { return (bits & (1U << bitOf(dx, dy))) != 0; }
    [[nodiscard]] bool sidesOf(int cx, int cy) const { return has(cx, 0) && has(0, cy); }
    // A corner of the centre with no arm on either side is rounded off.
    [[nodiscard]] bool roundedAway(int x, int y) const {
        constexpr double radius = 12;
        for (int cy : {-1, 1}) {
            for (int cx : {-1, 1}) {
                // One arm is enough to keep the corner square, so that the arm's edge runs
                // straight on into the centre.
                if (has(cx, 0) || has(0, cy)) {
                    continue;
                }
                const double ox = cx < 0 ? Near + radius : Far - radius;
                const double oy = cy < 0 ? Near + radius : Far - radius;
                const double px = x + 0.5;
                const double py = y + 0.5;
                // Only pixels beyond the arc's centre in both directions can be cut. One lying
                // 11.5 out on both axes is 16.3 away, more than 12, and goes.
                if ((px - ox) * cx > 0 && (py - oy) * cy > 0 && std::hypot(px - ox, py - oy) > radius) {
                    return true;
                }
            }
        }
        return false;
    }

    std::uint8_t bits;
};

// Cobbles on a jittered 15-pixel lattice that repeats every tile, so the
// stones run on unbroken across joined tiles.
sf::Color cobble(int x, int y) {
    // Must divide Tile exactly, here into 6 cells, or the stones would break at the tile edge.
    constexpr int cell = 15;
    constexpr int cells = Tile / cell;
    double best = 1e9;
    double second = 1e9;
    double bestDx = 0;
    double bestDy = 0;
    int bestId = 0;
    const int gx = x / cell;
    const int gy = y / cell;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            const int lx = gx + i;
            const int ly = gy + j;
            // Only the hash input is wrapped; the position keeps the unwrapped index. Cell -1
            // therefore borrows the jitter of cell 5 but lies just left of the tile, where the
            // neighbour's stone continues.
            const int wx = ((lx % cells) + cells) % cells;
            const int wy = ((ly % cells) + cells) % cells;
            // The jitter keeps a stone's centre between 3 and 12 pixels into its 15-pixel cell, so
            // centres never crowd together.
            const double sx = (lx + 0.2 + 0.6 * hashUnit(wx, wy, 301)) * cell;
            const double sy = (ly + 0.2 + 0.6 * hashUnit(wx, wy, 302)) * cell;
            const double dx = x + 0.5 - sx;
            const double dy = y + 0.5 - sy;
            const double d = std::hypot(dx, dy);
            if (d < best) {
                // The former nearest stone becomes the runner-up; losing it would spoil the gap
                // measured below.
                second = best;
                best = d;
                bestDx = dx;
                bestDy = dy;
                // Built from the wrapped cell, so a stone cut by the tile edge has one tone on
                // both sides.
                bestId = wx + wy * cells;
            } else if (d < second) {
                second = d;
            }
        }
    }
    const double gap = second - best;
    // Nearly equal distances to two stones mean the pixel lies between them, and it becomes the
    // dark joint.
    if (gap < 1.6) {
        return Palette::stone[0];
    }
    // Each stone is domed: lit on its upper left, shaded on its lower right.
    const double tone = 0.45 + 0.2 * (hashUnit(bestId, 0, 303) - 0.5);
    // The tone itself runs from 0.35 to 0.55. A pixel 4 left of and 4 above the centre gains 0.28,
    // and the opposite one loses as much.
    double t = tone - 0.035 * (bestDx + bestDy);
    if (gap < 3.0) {
        t -= 0.15;
    }
    return Palette::stone.dithered(t, x, y);
}

void paintCell(sf::Image& image, unsigned column, unsigned row, std::uint8_t joinBits) {
    const Pattern pattern(joinBits);
    const int ox = static_cast<int>(column) * Tile;
    const int oy = static_cast<int>(row) * Tile;
    for (int y = 0; y < Tile; ++y) {
        for (int x = 0; x < Tile; ++x) {
            sf::Color c = sf::Color::Transparent;
            if (pattern.paved(x, y)) {
                bool rim = false;
                bool kerb = false;
                // Looks outward one pixel at a time up to three. Bare ground at distance 1 makes
                // the outline, at 2 or 3 the kerb, and further in the cobbles begin.
                for (int k = 1; k <= 3 && !kerb; ++k) {
                    const bool out = !pattern.paved(x - k, y) || !pattern.paved(x + k, y) ||
                                     !pattern.paved(x, y - k) || !pattern.paved(x, y + k);
                    rim = rim || (out && k == 1);
                    kerb = kerb || out;
                }
                if (rim) {
                    c = Palette::outline;
                } else if (kerb) {
                    // Kerb stones: lit where they face up or left.
                    const bool lit = !pattern.paved(x - 3, y) || !pattern.paved(x, y - 3);
                    c = Palette::stone[lit ? 4 : 2];
                } else {
                    c = cobble(x, y);
                }
            } else if (pattern.paved(x - 2, y - 2) || pattern.paved(x - 1, y - 2) ||
                       pattern.paved(x - 2, y - 1)) {
                // The kerb throws a short shadow to the lower right.
                c = {0, 0, 0, 70};
            }
            // Written for unpaved pixels too, and the coordinates stay inside this cell, so one
            // piece cannot spill into the next.
            image.setPixel(ox + x, oy + y, c);
        }
    }
}

} // namespace

std::uint8_t joins(std::uint8_t mask) {
    // 0xAA keeps the odd bits, which are the four sides.
    std::uint8_t result = mask & 0xAA;
    for (int corner = 0; corner < 8; corner += 2) {
        const int before = (corner + 7) % 8;
        const int after = corner + 1;
        // A corner counts only between two joined sides. Mask 14 (north, north-east, east) stays
        // 14, while mask 7 (north-west, north, north-east) shrinks to 2, because west and east are
        // missing.
        if ((mask & (1U << corner)) && (mask & (1U << before)) && (mask & (1U << after))) {
            result |= static_cast<std::uint8_t>(1U << corner);
        }
    }
    return result;
}

std::vector<Picture> paint() {
    std::vector<Picture> pictures;
    pictures.push_back(makePicture(AssetFiles::roadPath, 8 * Tile, 4 * Tile, 8, 4));
    pictures.push_back(makePicture(AssetFiles::roadSquare, 8 * Tile, 5 * Tile, 8, 5));
    std::array<bool, RoadShape::PieceCount> painted{};
    for (unsigned code = 0; code < RoadShape::ShapeCount; ++code) {
        const RoadPiece piece = RoadShape::piece(static_cast<std::uint8_t>(code));
        // Several codes can share a piece, and the first one met paints it. Mapping back through
        // that code's own transform gives the piece in its unturned form.
        if (painted[piece.piece]) {
            continue;
        }
        painted[piece.piece] = true;
        const std::uint8_t shape = joins(RoadShape::joinMask(static_cast<std::uint8_t>(code)));
        const std::uint8_t bits = untransform(shape, piece.scaleX, piece.scaleY, piece.rotation);
        // Index 0 is the path sheet and 1 the square sheet, in the order they were added above.
        Picture& sheet = pictures[piece.cell.sheet == RoadSheet::Path ? 0 : 1];
        paintCell(sheet.image, piece.cell.column, piece.cell.row, bits);
    }
    return pictures;
}

} // namespace LUM::AssetGen::Roads
