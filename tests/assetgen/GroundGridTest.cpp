// Open ground shows no grid. Laid out as the world lays it (mostly the plain
// frame, one tile in ten drawn among the sheet's variants), the pattern that
// repeats at the 90-pixel tile spacing must be too faint to see at a squint;
// any two variants meet without a seam; and the small details
// of the grass variants never sit at the same spot in two of them, so that
// they do not line up from tile to tile.

#include "assetgen/Palette.hpp"
#include "tests/assetgen/GeneratedAssets.hpp"
#include "world/AssetFiles.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace LUM::AssetGen::Testing {
namespace {

constexpr int Tile = 90;

struct Cell {
    int column;
    int row;
};

struct Ground {
    const char* name;
    const char* file;
    Cell plain;
    std::vector<Cell> variants; // drawn evenly when the one-in-ten draw comes up
};

const std::vector<Ground>& grounds() {
    static const std::vector<Ground> all{
        {"grass", AssetFiles::grassSheet, {1, 1}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"beach", AssetFiles::beachSheet, {0, 1}, {{0, 0}, {0, 1}}},
        {"desert", AssetFiles::desertSheet, {0, 0}, {}},
        {"deep water", AssetFiles::waterSheet, {0, 3}, {}},
        {"shallow water", AssetFiles::waterSheet, {0, 4}, {}},
    };
    return all;
}

// Brightness of every pixel of a picture, row by row.
class Light final {
public:
    Light(int width, int height) : width(width), height(height), values(width * height, 0.0) {}
    double& at(int x, int y) { return values[x + y * width]; }
    [[nodiscard]] double at(int x, int y) const { return values[x + y * width]; }
    int width;
    int height;

private:
    std::vector<double> values;
};

double brightness(sf::Color c) {
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

// A field of `tiles` x `tiles` frames drawn as the world draws them, with a
// fixed stand-in for its random numbers.
Light compose(const Ground& ground, const sf::Image& sheet, int tiles) {
    Light field(tiles * Tile, tiles * Tile);
    std::uint32_t state = 12345;
    auto draw = [&state](std::uint32_t below) {
        state = state * 1103515245U + 12345U;
        return (state >> 16) % below;
    };
    for (int ty = 0; ty < tiles; ++ty) {
        for (int tx = 0; tx < tiles; ++tx) {
            Cell cell = ground.plain;
            if (!ground.variants.empty() && draw(100) >= 90) {
                cell = ground.variants[draw(static_cast<std::uint32_t>(ground.variants.size()))];
            }
            for (int y = 0; y < Tile; ++y) {
                for (int x = 0; x < Tile; ++x) {
                    field.at(tx * Tile + x, ty * Tile + y) =
                        brightness(sheet.getPixel(cell.column * Tile + x, cell.row * Tile + y));
                }
            }
        }
    }
    return field;
}

// The mean over a 15 x 15 box round each pixel (inside the field).
Light blur(const Light& field) {
    constexpr int r = 7;
    std::vector<double> sums((field.width + 1) * (field.height + 1), 0.0);
    auto sum = [&](int x, int y) -> double& {
        return sums[x + y * (field.width + 1)];
    };
    for (int y = 0; y < field.height; ++y) {
        for (int x = 0; x < field.width; ++x) {
            sum(x + 1, y + 1) = field.at(x, y) + sum(x, y + 1) + sum(x + 1, y) - sum(x, y);
        }
    }
    Light out(field.width - 2 * r, field.height - 2 * r);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const double box =
                sum(x + 2 * r + 1, y + 2 * r + 1) - sum(x, y + 2 * r + 1) - sum(x + 2 * r + 1, y) + sum(x, y);
            out.at(x, y) = box / ((2 * r + 1) * (2 * r + 1));
        }
    }
    return out;
}

// The field seen at a squint: blurred twice over, so that no detail finer
// than about 15 pixels is left.
Light squint(const Light& field) {
    return blur(blur(field));
}

// How strongly the picture repeats with `period`: every pixel folded onto one
// period x period cell and averaged there; the spread (standard deviation) of
// that average cell, in grey levels. Whatever does not repeat at the period
// averages away.
double repeatingPattern(const Light& picture, int period) {
    std::vector<double> total(period * period, 0.0);
    std::vector<int> count(period * period, 0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            total[x % period + (y % period) * period] += picture.at(x, y);
            ++count[x % period + (y % period) * period];
        }
    }
    double mean = 0;
    for (std::size_t i = 0; i < total.size(); ++i) {
        total[i] /= count[i];
        mean += total[i];
    }
    mean /= static_cast<double>(total.size());
    double spread = 0;
    for (const double v : total) {
        spread += (v - mean) * (v - mean);
    }
    return std::sqrt(spread / static_cast<double>(total.size()));
}

TEST(GroundGrid, NoPatternRepeatsAtTheTileSpacing) {
    for (const Ground& ground : grounds()) {
        SCOPED_TRACE(ground.name);
        const sf::Image sheet = loadPicture(ground.file);
        const Light seen = squint(compose(ground, sheet, 16));
        const double atTile = repeatingPattern(seen, Tile);
        // The same measure at a spacing the ground has no reason to repeat at.
        const double elsewhere = repeatingPattern(seen, 77);
        RecordProperty(std::string(ground.name) + " at 90 px", std::to_string(atTile));
        RecordProperty(std::string(ground.name) + " at 77 px", std::to_string(elsewhere));
        // The same as a share of the full range of grey: the "tiled" figure.
        RecordProperty(std::string(ground.name) + " tiled", std::to_string(atTile / 255.0));
        EXPECT_LT(atTile, 1.0) << "a pattern of light and dark repeats with the tiles (" << elsewhere
                               << " at 77 pixels)";
        // The meadow covers most of the world and is laid in one frame on nine tiles in ten: its broad
        // light and dark are evened out, so that even the faint squint pattern of its fine blades is gone.
        if (std::string(ground.name) == "grass") {
            EXPECT_LT(atTile, 0.35) << "the grass shows its tile spacing at a squint";
        }
    }
}

// Frame a beside frame b (to its right, or below it when `below`), as one
// picture of brightness.
Light pair(const sf::Image& sheet, Cell a, Cell b, bool below) {
    Light out(below ? Tile : 2 * Tile, below ? 2 * Tile : Tile);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const bool second = below ? y >= Tile : x >= Tile;
            const Cell& cell = second ? b : a;
            out.at(x, y) =
                brightness(sheet.getPixel(cell.column * Tile + x % Tile, cell.row * Tile + y % Tile));
        }
    }
    return out;
}

// How alike line k and line k + 1 are (columns, or rows when `rows`): the
// correlation of their brightness. Inside a frame, neighbouring lines share
// the clumps, ripples and wavelets that cross them; where a shape breaks off
// at a seam, the two lines stop agreeing.
double likeness(const Light& picture, int k, bool rows) {
    const int length = rows ? picture.width : picture.height;
    auto at = [&](int line, int along) {
        return rows ? picture.at(along, line) : picture.at(line, along);
    };
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (int along = 0; along < length; ++along) {
        const double a = at(k, along);
        const double b = at(k + 1, along);
        sa += a;
        sb += b;
        saa += a * a;
        sbb += b * b;
        sab += a * b;
    }
    const double n = length;
    const double cov = sab / n - sa * sb / (n * n);
    const double va = saa / n - sa * sa / (n * n);
    const double vb = sbb / n - sb * sb / (n * n);
    return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 1.0;
}

// Whichever variant the world draws, its edges are the plain frame's, pixel
// for pixel; so any two variants meet as the plain frame meets itself, and
// across that seam the picture carries on as it does between any two lines
// inside the frame.
TEST(GroundGrid, AnyTwoVariantsMeetWithoutAStep) {
    constexpr int ring = 4;
    for (const Ground& ground : grounds()) {
        SCOPED_TRACE(ground.name);
        const sf::Image sheet = loadPicture(ground.file);
        auto pixel = [&sheet](Cell cell, int x, int y) {
            return sheet.getPixel(cell.column * Tile + x, cell.row * Tile + y);
        };
        for (const Cell& variant : ground.variants) {
            int differing = 0;
            for (int y = 0; y < Tile; ++y) {
                for (int x = 0; x < Tile; ++x) {
                    const bool onRing = x < ring || y < ring || x >= Tile - ring || y >= Tile - ring;
                    differing += onRing && pixel(variant, x, y) != pixel(ground.plain, x, y);
                }
            }
            EXPECT_EQ(differing, 0) << "frame " << variant.column << "," << variant.row
                                    << " differs from the plain frame along its edges";
        }
        for (const bool below : {false, true}) {
            const Light both = pair(sheet, ground.plain, ground.plain, below);
            double leastAlike = 1;
            for (int k = 0; k + 1 < 2 * Tile; ++k) {
                leastAlike = k == Tile - 1 ? leastAlike : std::min(leastAlike, likeness(both, k, below));
            }
            // The two lines either side of the seam are no less alike than
            // the least alike pair of neighbouring lines inside.
            EXPECT_GE(likeness(both, Tile - 1, below), leastAlike)
                << (below ? "a seam across the bottom edge" : "a seam across the right edge");
        }
    }
}

TEST(GroundGrid, GrassDetailsNeverShareASpot) {
    const sf::Image sheet = loadPicture(AssetFiles::grassSheet);
    auto isTurf = [](sf::Color c) {
        for (std::size_t i = 0; i < Palette::grass.size(); ++i) {
            if (Palette::grass[i] == c) {
                return true;
            }
        }
        return false;
    };
    // The pixels of each frame that are not turf: flowers and stones.
    std::vector<std::vector<sf::Vector2i>> details(4);
    for (int frame = 0; frame < 4; ++frame) {
        for (int y = 0; y < Tile; ++y) {
            for (int x = 0; x < Tile; ++x) {
                if (!isTurf(sheet.getPixel((frame % 2) * Tile + x, (frame / 2) * Tile + y))) {
                    details[frame].push_back({x, y});
                }
            }
        }
    }
    // The plain frame covers nine tiles in ten: any detail on it would
    // stand in rows and columns all over the meadow.
    EXPECT_TRUE(details[3].empty()) << details[3].size() << " detail pixels on the plain frame";
    for (int a = 0; a < 3; ++a) {
        EXPECT_FALSE(details[a].empty()) << "frame " << a << " has no flowers or stones";
        for (int b = a + 1; b < 3; ++b) {
            int shared = 0;
            for (const sf::Vector2i& p : details[a]) {
                for (const sf::Vector2i& q : details[b]) {
                    shared += std::abs(p.x - q.x) <= 4 && std::abs(p.y - q.y) <= 4;
                }
            }
            EXPECT_EQ(shared, 0) << "frames " << a << " and " << b << " have details at the same spot";
        }
    }
}

} // namespace
} // namespace LUM::AssetGen::Testing
