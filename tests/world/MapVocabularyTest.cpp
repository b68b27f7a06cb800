// The map's shared rules: the two roundings from a position to a tile, the way back onto the map, and
// a border rule table in which every rule can win.

#include "world/MapVocabulary.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace LUM {
namespace {

constexpr unsigned wrapped(int tile) {
    return static_cast<unsigned>(tile);
}

TEST(MapVocabulary, TruncatingAndFlooringDifferOnlyLeftOfAndAboveTheMap) {
    const struct {
        float position;
        unsigned truncated;
        unsigned floored;
    } cases[] = {
        {0.0f, 0, 0},
        {89.9f, 0, 0},
        {90.0f, 1, 1},
        {11565.0f, 128, 128},
        {-0.5f, 0, wrapped(-1)},
        {-89.9f, 0, wrapped(-1)},
        {-90.0f, wrapped(-1), wrapped(-1)},
        {-135.0f, wrapped(-1), wrapped(-2)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(truncatedTileNumber(c.position), c.truncated) << c.position;
        EXPECT_EQ(flooredTileNumber(c.position), c.floored) << c.position;
    }
    for (const float far : {1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_TRUE(isOutside(truncatedTile(far, 10), 256, 256)) << far;
        EXPECT_TRUE(isOutside(flooredTile(far, 10), 256, 256)) << far;
    }
}

TEST(MapVocabulary, PutsWhatIsOffTheMapBackOnTheNearestTile) {
    constexpr unsigned w = 4;
    constexpr unsigned h = 3;
    const struct {
        Tile start;
        Tile expected;
    } cases[] = {
        {{2, 1}, {2, 1}},                      // inside stays
        {{2, wrapped(-1)}, {2, 0}},            // above
        {{wrapped(-1), 1}, {0, 1}},            // left
        {{4, 1}, {3, 1}},                      // right
        {{2, 3}, {2, 2}},                      // below
        {{wrapped(-1), wrapped(-1)}, {0, 0}},  // top-left corner, two steps
        {{4, 3}, {3, 2}},                      // bottom-right corner, where the walk runs away
        {{4, wrapped(-1)}, {3, 0}},            // top-right corner, likewise
        {{1, 7}, {1, 2}},                      // far below
        {{wrapped(-40), wrapped(-9)}, {0, 0}}, // far beyond the top-left corner
    };
    for (const auto& c : cases) {
        const auto found = findInsideTile(c.start, w, h);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, c.expected) << c.start.x << ", " << c.start.y;
    }
    EXPECT_FALSE(findInsideTile({0, 0}, 0, 3).has_value());
}

TEST(MapVocabulary, EveryBorderRuleWinsForTheNeighboursItNames) {
    for (std::size_t i = 0; i < borderRules.size(); ++i) {
        EXPECT_EQ(matchBorderRule(borderRules[i].required), static_cast<int>(i)) << "rule " << i;
    }
    EXPECT_EQ(matchBorderRule(0), -1);
    // A lone diagonal next to one of its sides is the side's straight edge, not an outer corner.
    EXPECT_EQ(matchBorderRule(Border::SouthWest | Border::South), 10);
}

TEST(MapVocabulary, NeighbourBitsFollowTheOffsets) {
    const unsigned bits = borderNeighbours([](int dx, int dy) { return dx == 1 || dy == -1; });
    EXPECT_EQ(bits, Border::North | Border::East | Border::NorthWest | Border::NorthEast | Border::SouthEast);
}

TEST(MapVocabulary, ColoursNameBiomesOnlyWhenFullyOpaque) {
    for (unsigned id = 1; id < biomeCount; ++id) {
        EXPECT_EQ(biomeFromColor(biomeColor(id)), id) << biomeName(id);
        sf::Color seeThrough = biomeColor(id);
        seeThrough.a = 254;
        EXPECT_EQ(biomeFromColor(seeThrough), None) << biomeName(id);
    }
    EXPECT_EQ(biomeName(biomeCount), "");
    EXPECT_EQ(biomeColor(biomeCount), sf::Color::Transparent);
}

} // namespace
} // namespace LUM
