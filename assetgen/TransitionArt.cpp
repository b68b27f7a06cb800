/*
 * Paints the sheets in which one ground gives way to another, pixel by pixel. For each pixel of a
 * frame, paintFrame asks borderDistance for a signed distance to a swaying border, and stylePixel
 * hands that distance to the colour rule of the sheet's style. The rules cut the distance into
 * bands, with the plain Ground materials at both ends. Distances and colours are worked out in
 * tile-local coordinates, and only the final write adds the cell's place in the sheet. The frame
 * layout comes from borderFrames, which the grass, water and shore sheets share.
 */
#include "assetgen/TransitionArt.hpp"

#include "assetgen/BorderFrames.hpp"
#include "assetgen/GroundArt.hpp"
#include "assetgen/Noise.hpp"
#include "assetgen/Palette.hpp"
#include "assetgen/Rng.hpp"
#include "world/AssetFiles.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace LUM::AssetGen::Transitions {

namespace {

using Ground::Tile;
constexpr double pi = std::numbers::pi;

// Picks the colour rule and the border's base width and sway. In GrassDeep to GrassBeach the
// tile's own ground is grass; in ShallowDeep it is shallow water, in Shore it is beach.
enum class Style { GrassDeep, GrassShallow, GrassDesert, GrassBeach, ShallowDeep, Shore };

// How far the other biome reaches into the tile, swaying along the edge. The
// sway is zero at both ends of every edge, so where a border runs on into
// the next tile it crosses the shared edge at exactly the base width.
double reach(double t, int side, double base, double sway) {
    // Each side number shifts the blend of the first two waves, so the sides don't all bend alike.
    // The three weights add up to 1, so the result stays within base plus or minus sway: 18 to 34
    // for 26 and 8.
    const double phase = side * 1.7;
    return base + sway * (0.55 * std::sin(2 * pi * t / Tile) * std::cos(phase) +
                          0.3 * std::sin(3 * pi * t / Tile + 0.0) * std::sin(phase + 0.4) +
                          0.15 * std::sin(5 * pi * t / Tile));
}

// Signed distance of the pixel centre to the border: positive on the tile's
// own ground, negative where the neighbour's ground shows.
double borderDistance(const Edges& edges, double px, double py, double base, double sway) {
    constexpr double round = 14;
    std::vector<double> sides;
    if (edges.west) {
        sides.push_back(px - reach(py, 0, base, sway));
    }
    if (edges.east) {
        sides.push_back(Tile - px - reach(py, 1, base, sway));
    }
    if (edges.north) {
        sides.push_back(py - reach(px, 2, base, sway));
    }
    if (edges.south) {
        sides.push_back(Tile - py - reach(px, 3, base, sway));
    }
    // With no side or corner set, the distance stays huge and the whole tile keeps its own ground.
    double d = 1e9;
    // With both sides 4 pixels away, the distance is 14 - hypot(10, 10), about -0.14, so the
    // neighbour's ground already shows there, where the plain minimum would still give 4.
    if (sides.size() == 2 && sides[0] < round && sides[1] < round && sides[0] > -round && sides[1] > -round &&
        sides[0] > 0 && sides[1] > 0) {
        // Round the tile's own corner between two bordered sides.
        d = round - std::hypot(round - sides[0], round - sides[1]);
    } else {
        for (double s : sides) {
            d = std::min(d, s);
        }
    }
    // Handles a neighbour that touches only at a corner: its ground fills a wobbling quarter disc
    // around that corner.
    auto corner = [&](bool on, double cx, double cy, int side) {
        if (!on) {
            return;
        }
        const double dx = px - cx;
        const double dy = py - cy;
        const double angle = std::atan2(std::abs(dy), std::abs(dx));
        // The quarter turn is stretched over 0 to Tile, so the sway vanishes where the arc meets
        // the tile's two edges, and it crosses them at the base width like a straight border.
        d = std::min(d, std::hypot(dx, dy) - reach(angle / (pi / 2) * Tile, side, base, sway));
    };
    corner(edges.northWest, 0, 0, 4);
    corner(edges.northEast, Tile, 0, 5);
    corner(edges.southEast, Tile, Tile, 6);
    corner(edges.southWest, 0, Tile, 7);
    return d;
}

// Runs from grass through turf lip, bank and froth to water as the roughened distance falls. Both
// water depths use the same noise, so their banks have the same outline.
sf::Color waterEdge(double a, int x, int y, bool deep) {
    static const Noise rough(61);
    const double r = a + 3.0 * (rough.value(x, y, 5.625, Tile) - 0.5);
    if (r >= 3.5) {
        return Ground::grass(x, y);
    }
    if (r >= 1.5) {
        // The turf's lip, darker where it curls over the bank.
        return hashUnit(x, y, 62) < 0.3 ? Palette::grass[2] : Palette::grass[1];
    }
    if (r >= -1.5) {
        // The earth tone climbs from 0.35 at the water side (r = -1.5) to 0.75 under the turf (r =
        // 1.5).
        const sf::Color bank = deep ? Palette::earth.at(0.35 + 0.4 * (r + 1.5) / 3) : Palette::wetSand[1];
        return hashUnit(x, y, 63) < 0.15 ? Palette::earth[0] : bank;
    }
    if (r >= -4.5) {
        // Halving the coordinates makes froth in 2 x 2 blocks. It thins away from the bank, from a
        // chance of 0.40 at r = -1.5 to 0.10 at r = -4.5.
        const bool froth = hashUnit(x / 2, y / 2, 64) < 0.55 + 0.1 * r;
        return froth ? Palette::foam[r > -3 ? 2 : 1]
                     : (deep ? Palette::deepWater[3] : Palette::shallowWater[3]);
    }
    const sf::Color water = deep ? Ground::deepWater(x, y) : Ground::shallowWater(x, y);
    // Picks one pixel in three along diagonals that shift with each whole step of distance.
    if (r >= -9 && (static_cast<int>(-r) + x + y) % 3 == 0) {
        // The water darkens a little in the bank's shadow.
        return deep ? Palette::deepWater[1] : Palette::shallowWater[1];
    }
    return water;
}

sf::Color sandEdge(double a, int x, int y, bool desert) {
    static const Noise clumps(71);
    // The broad noise pushes the border in and out in clumps, and the per-pixel hash frays it.
    const double g = a + 9.0 * (clumps.value(x, y, 11.25, Tile) - 0.5) + 3.0 * (hashUnit(x, y, 72) - 0.5);
    auto sand = [&] {
        return desert ? Ground::desert(x, y) : Ground::beach(x, y);
    };
    if (g >= 3) {
        return Ground::grass(x, y);
    }
    if (g >= 0) {
        // Dry turf: grass thinning into pale stalks.
        return hashUnit(x, y, 73) < 0.5 ? Palette::grass[3]
                                        : (desert ? Palette::sand[1] : Palette::beachSand[1]);
    }
    // Stray tufts on about one pixel in eight, up to 5 pixels into the sand; the rest falls
    // through to plain sand.
    if (g >= -5 && hashUnit(x, y, 74) < 0.12) {
        return Palette::grass[2];
    }
    return sand();
}

sf::Color shallowDeep(double a, int x, int y) {
    // A blend 14 pixels wide: t is 0 at a = -7, 0.5 on the border and 1 at a = 7.
    const double t = (a + 7) / 14;
    if (t >= 1) {
        return Ground::shallowWater(x, y);
    }
    if (t <= 0) {
        return Ground::deepWater(x, y);
    }
    // A thin light line just inside the shallow side, tested before the dithering so that it stays
    // unbroken.
    if (a > 0 && a < 1.2) {
        return Palette::shallowWater[3];
    }
    // The ordered threshold mixes whole pixels of both waters instead of blending colours; at a =
    // 3.5, shallow water wins wherever the threshold is below 0.75.
    return t > bayer(x, y) ? Ground::shallowWater(x, y) : Ground::deepWater(x, y);
}

sf::Color shore(double a, int x, int y, int wave) {
    static const Noise rough(81);
    // The surf moves only away from the tile's edges, because neighbouring
    // shore tiles fall out of step and must still meet where they touch.
    const double edge = std::min({x + 0.5, Tile - x - 0.5, y + 0.5, Tile - y - 0.5});
    // Zero within 4 pixels of the tile's edge and full from 16 pixels inwards.
    const double envelope = std::clamp((edge - 4) / 12, 0.0, 1.0);
    // Wave 0 never rises; wave 2 at full envelope climbs between 3.4 and 6.8 pixels, varying along
    // the diagonal.
    const double rise = envelope * wave * 3.4 * (0.75 + 0.25 * std::sin((x + y) * 2 * pi / 30));
    const double r = a + 2.0 * (rough.value(x, y, 5.625, Tile) - 0.5);
    const double crest = -2.5 + rise;
    if (std::abs(r - crest) < 1.4 && hashUnit(x / 2, y, 82 + wave) < 0.85) {
        return Palette::foam[r > crest ? 2 : 1];
    }
    // Dry sand retreats by only 0.6 of the rise, yet stays ahead of the foam: at a rise of 6.8 it
    // begins at 8.08, with the crest at 4.3.
    if (r >= 4 + rise * 0.6) {
        return Ground::beach(x, y);
    }
    if (r >= 0) {
        // Sand behind the crest lies under a thin film of water; ahead of it the sand is merely
        // wet.
        if (r < crest) {
            return mix(Palette::wetSand[2], Palette::shallowWater[4], 0.5);
        }
        return Palette::wetSand.dithered(0.3 + r / 8, x, y);
    }
    if (r > crest - 4) {
        return Palette::shallowWater[hashUnit(x, y, 83) < 0.5 ? 4 : 3];
    }
    return Ground::shallowWater(x, y);
}

// Only the shore uses the wave number.
sf::Color stylePixel(Style style, double a, int x, int y, int wave) {
    switch (style) {
    case Style::GrassDeep:
        return waterEdge(a, x, y, true);
    case Style::GrassShallow:
        return waterEdge(a, x, y, false);
    case Style::GrassDesert:
        return sandEdge(a, x, y, true);
    case Style::GrassBeach:
        return sandEdge(a, x, y, false);
    case Style::ShallowDeep:
        return shallowDeep(a, x, y);
    case Style::Shore:
        return shore(a, x, y, wave);
    }
    return sf::Color::Magenta;
}

void paintFrame(sf::Image& image, int column, int row, const Edges& edges, Style style, int wave) {
    const double base = style == Style::ShallowDeep ? 30 : 26;
    // Sand borders sway less because sandEdge adds its own, wider displacement.
    const double sway = style == Style::GrassDesert || style == Style::GrassBeach ? 5 : 8;
    for (int y = 0; y < Tile; ++y) {
        for (int x = 0; x < Tile; ++x) {
            const double a = borderDistance(edges, x + 0.5, y + 0.5, base, sway);
            image.setPixel(column * Tile + x, row * Tile + y, stylePixel(style, a, x, y, wave));
        }
    }
}

Picture grassSheet(const std::string& file, Style style) {
    Picture picture = makePicture(file, 3 * Tile, 4 * Tile, 3, 4);
    // Each frame's column and row must fit the 3 x 4 grid, since they are turned straight into
    // pixel positions.
    for (const BorderFrame& frame : borderFrames) {
        paintFrame(picture.image, frame.column, frame.row, frame.edges, style, 0);
    }
    return picture;
}

// The material gets tile-local coordinates, so a cell's place in the sheet doesn't change its
// pattern.
void fillTile(sf::Image& image, int column, int row, const std::function<sf::Color(int, int)>& material) {
    for (int y = 0; y < Tile; ++y) {
        for (int x = 0; x < Tile; ++x) {
            image.setPixel(column * Tile + x, row * Tile + y, material(x, y));
        }
    }
}

} // namespace

std::vector<Picture> paint() {
    std::vector<Picture> pictures;
    pictures.push_back(grassSheet(AssetFiles::grassWaterSheet, Style::GrassDeep));
    pictures.push_back(grassSheet(AssetFiles::grassShallowWaterSheet, Style::GrassShallow));
    pictures.push_back(grassSheet(AssetFiles::grassDesertSheet, Style::GrassDesert));
    pictures.push_back(grassSheet(AssetFiles::grassBeachSheet, Style::GrassBeach));

    Picture water = makePicture(AssetFiles::waterSheet, 4 * Tile, 5 * Tile, 4, 5);
    // Plain deep water fills column 0 down to row 3, and plain shallow water fills the whole of
    // row 4. The border frames take the cells between, shifted one column to the right.
    for (int row = 0; row < 3; ++row) {
        fillTile(water.image, 0, row, Ground::deepWater);
    }
    fillTile(water.image, 0, 3, Ground::deepWater);
    fillTile(water.image, 0, 4, Ground::shallowWater);
    for (int column = 1; column < 4; ++column) {
        fillTile(water.image, column, 4, Ground::shallowWater);
    }
    for (const BorderFrame& frame : borderFrames) {
        paintFrame(water.image, 1 + frame.column, frame.row, frame.edges, Style::ShallowDeep, 0);
    }
    pictures.push_back(std::move(water));

    Picture shoreSheet = makePicture(AssetFiles::shoreSheet, 12 * Tile, 3 * Tile, 12, 3);
    for (const BorderFrame& frame : borderFrames) {
        // A frame keeps one column, and its three wave stages are stacked as rows.
        for (int wave = 0; wave < 3; ++wave) {
            paintFrame(shoreSheet.image, frame.shoreColumn, wave, frame.edges, Style::Shore, wave);
        }
    }
    pictures.push_back(std::move(shoreSheet));
    return pictures;
}

} // namespace LUM::AssetGen::Transitions
