// Each of the twelve border rules picks a frame; that frame must show the
// neighbouring biome along the edges and corners the rule names and the
// tile's own ground everywhere else, and where an edge shows one ground only
// it must match that ground's plain tile pixel for pixel, so that bordered
// and plain tiles meet without a seam.

#include "tests/assetgen/GeneratedAssets.hpp"

#include <array>
#include <gtest/gtest.h>
#include <string>

namespace LUM::AssetGen::Testing {
namespace {

constexpr int Tile = 90;

struct Rule {
    const char* name;
    int column; // added to the sheet's column offset
    int row;
    int shoreColumn;
    bool north, east, south, west;
    // The only corner an outer-corner rule shows: "NW", "NE", "SE", "SW" or "".
    const char* corner;
};

// In the world's order of trying them.
constexpr std::array<Rule, 12> rules{{
    {"E and SE and S", 2, 3, 9, false, true, true, false, ""},
    {"N and NW and W", 2, 0, 8, true, false, false, true, ""},
    {"W and SW and S", 2, 1, 10, false, false, true, true, ""},
    {"N and NE and E", 2, 2, 11, true, true, false, false, ""},
    {"SW only", 1, 0, 5, false, false, false, false, "SW"},
    {"NW only", 1, 1, 7, false, false, false, false, "NW"},
    {"SE only", 1, 2, 4, false, false, false, false, "SE"},
    {"NE only", 1, 3, 6, false, false, false, false, "NE"},
    {"W", 0, 0, 1, false, false, false, true, ""},
    {"E", 0, 1, 0, false, true, false, false, ""},
    {"S", 0, 2, 3, false, false, true, false, ""},
    {"N", 0, 3, 2, true, false, false, false, ""},
}};

struct Tile_ {
    std::string file;
    int column;
    int row;
};

struct Sheet {
    std::string file;
    int offset;
    bool shore; // frames in row `shoreRow`, columns from the shore table
    int shoreRow;
    Tile_ own;   // the plain tile of the bordered biome
    Tile_ other; // the plain tile of the neighbour
};

class BorderFrames : public ::testing::TestWithParam<Sheet> {};

sf::Color pixel(const sf::Image& image, int column, int row, int x, int y) {
    return image.getPixel(column * Tile + x, row * Tile + y);
}

// Mean colour of a small square of a tile.
std::array<double, 3> mean(const sf::Image& image, int column, int row, int x0, int y0, int size) {
    std::array<double, 3> sum{};
    for (int y = y0; y < y0 + size; ++y) {
        for (int x = x0; x < x0 + size; ++x) {
            const sf::Color c = pixel(image, column, row, x, y);
            sum[0] += c.r;
            sum[1] += c.g;
            sum[2] += c.b;
        }
    }
    for (double& s : sum) {
        s /= size * size;
    }
    return sum;
}

double distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

TEST_P(BorderFrames, ShowTheNeighbourExactlyWhereTheRuleNamesIt) {
    const Sheet& sheet = GetParam();
    const sf::Image image = loadPicture(sheet.file);
    const sf::Image own = loadPicture(sheet.own.file);
    const sf::Image other = loadPicture(sheet.other.file);
    for (const Rule& rule : rules) {
        const int column = sheet.shore ? rule.shoreColumn : sheet.offset + rule.column;
        const int row = sheet.shore ? sheet.shoreRow : rule.row;
        SCOPED_TRACE(sheet.file + " frame (" + std::to_string(column) + ", " + std::to_string(row) +
                     ") for " + rule.name);

        // The middle of each edge, two pixels deep, is one ground exactly.
        struct Edge {
            const char* name;
            bool named;
            bool horizontal;
            int fixed;
        };
        const Edge edges[] = {{"north", rule.north, true, 0},
                              {"south", rule.south, true, Tile - 2},
                              {"west", rule.west, false, 0},
                              {"east", rule.east, false, Tile - 2}};
        for (const Edge& edge : edges) {
            const sf::Image& ground = edge.named ? other : own;
            const Tile_& plain = edge.named ? sheet.other : sheet.own;
            int wrong = 0;
            for (int t = 38; t < 52; ++t) {
                for (int depth = 0; depth < 2; ++depth) {
                    const int x = edge.horizontal ? t : edge.fixed + depth;
                    const int y = edge.horizontal ? edge.fixed + depth : t;
                    wrong += pixel(image, column, row, x, y) != pixel(ground, plain.column, plain.row, x, y);
                }
            }
            EXPECT_EQ(wrong, 0) << "the middle of the " << edge.name << " edge should be the plain "
                                << (edge.named ? "neighbour" : "own") << " ground";
        }

        // Each corner shows the neighbour when a side beside it or the
        // corner itself is named, and the own ground otherwise.
        struct Corner {
            const char* name;
            int x, y;
            bool named;
        };
        const std::string corner = rule.corner;
        const Corner corners[] = {{"NW", 0, 0, rule.north || rule.west || corner == "NW"},
                                  {"NE", Tile - 4, 0, rule.north || rule.east || corner == "NE"},
                                  {"SE", Tile - 4, Tile - 4, rule.south || rule.east || corner == "SE"},
                                  {"SW", 0, Tile - 4, rule.south || rule.west || corner == "SW"}};
        for (const Corner& c : corners) {
            const auto shown = mean(image, column, row, c.x, c.y, 4);
            const double toOther =
                distance(shown, mean(other, sheet.other.column, sheet.other.row, c.x, c.y, 4));
            const double toOwn = distance(shown, mean(own, sheet.own.column, sheet.own.row, c.x, c.y, 4));
            EXPECT_EQ(toOther < toOwn, c.named) << "corner " << c.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    AllSheets, BorderFrames,
    ::testing::Values(Sheet{"grasswater.png", 0, false, 0, {"grass.png", 1, 1}, {"water.png", 0, 3}},
                      Sheet{"grasswatersh.png", 0, false, 0, {"grass.png", 1, 1}, {"water.png", 0, 4}},
                      Sheet{"grassdesert.png", 0, false, 0, {"grass.png", 1, 1}, {"desert.png", 0, 0}},
                      Sheet{"grassbeach.png", 0, false, 0, {"grass.png", 1, 1}, {"beach.png", 0, 1}},
                      Sheet{"water.png", 1, false, 0, {"water.png", 0, 4}, {"water.png", 0, 3}},
                      Sheet{"beachwater.png", 0, true, 0, {"beach.png", 0, 1}, {"water.png", 0, 4}},
                      Sheet{"beachwater.png", 0, true, 1, {"beach.png", 0, 1}, {"water.png", 0, 4}},
                      Sheet{"beachwater.png", 0, true, 2, {"beach.png", 0, 1}, {"water.png", 0, 4}}),
    [](const ::testing::TestParamInfo<Sheet>& info) {
        std::string name = info.param.file.substr(0, info.param.file.find('.'));
        return info.param.shore ? name + "_row" + std::to_string(info.param.shoreRow) : name;
    });

TEST(PlainGround, TheGrassVariantsMeetThePlainTileAlongEveryEdge) {
    // Variants are picked at random beside each other, so their rims must agree.
    const sf::Image grass = loadPicture("grass.png");
    const sf::Image beach = loadPicture("beach.png");
    for (int t = 0; t < Tile; ++t) {
        for (const auto& [x, y] : {std::pair{t, 0}, {t, Tile - 1}, {0, t}, {Tile - 1, t}}) {
            for (const auto& [column, row] : {std::pair{0, 0}, {1, 0}, {0, 1}}) {
                ASSERT_EQ(pixel(grass, column, row, x, y), pixel(grass, 1, 1, x, y))
                    << "grass (" << column << ", " << row << ") at " << x << ", " << y;
            }
            ASSERT_EQ(pixel(beach, 0, 0, x, y), pixel(beach, 0, 1, x, y)) << "beach at " << x << ", " << y;
        }
    }
}

} // namespace
} // namespace LUM::AssetGen::Testing
