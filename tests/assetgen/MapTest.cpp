// The world map: only the six biome colours, open grass at the start with a
// wood and a shore nearby, deep sea all round, and only biome pairs that the
// world can border touching.

#include "tests/assetgen/GeneratedAssets.hpp"
#include "world/BiomeColors.hpp"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace LUM::AssetGen::Testing {
namespace {

// The values index names below and biomeColors in SetUp, so their order has to agree with both.
// None, which is 0, stands for a colour that matched no biome and for a position off the map.
enum Biome { None, Forest, Grass, ShWater, DeWater, Desert, Beach };
const char* const names[] = {"None", "Forest", "Grass", "ShWater", "DeWater", "Desert", "Beach"};

class WorldMap : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so a picture of the wrong size
    // is never measured against these fixed bounds.
    void SetUp() override {
        const sf::Image image = loadPicture("Example Chunk.png");
        ASSERT_EQ(image.getSize(), sf::Vector2u(256, 256));
        for (unsigned y = 0; y < 256; ++y) {
            for (unsigned x = 0; x < 256; ++x) {
                const sf::Color c = image.getPixel(x, y);
                int id = None;
                for (int i = 1; i < 7; ++i) {
                    // Colours compare with alpha included, so a half-transparent pixel of the
                    // right hue stays None.
                    id = biomeColors[i] == c ? i : id;
                }
                biomes[x + y * 256] = id;
            }
        }
    }
    // Positions off the map give None instead of reading outside the array, which lets the
    // neighbour scan below step past the edges.
    [[nodiscard]] int at(int x, int y) const {
        return x < 0 || y < 0 || x > 255 || y > 255 ? None : biomes[x + y * 256];
    }
    // Whether a tile of `biome` lies within `radius` tiles of the start.
    [[nodiscard]] bool near(int biome, int radius) const {
        for (int y = 128 - radius; y <= 128 + radius; ++y) {
            for (int x = 128 - radius; x <= 128 + radius; ++x) {
                // The distance check cuts the scanned square to a circle: with radius 20, an
                // offset of (12, 16) is exactly 20 away and counts, while (20, 20) is about 28.3
                // away and does not.
                if (at(x, y) == biome && std::hypot(x - 128, y - 128) <= radius) {
                    return true;
                }
            }
        }
        return false;
    }

    std::array<int, 256 * 256> biomes{};
};

TEST_F(WorldMap, UsesOnlyTheSixOpaqueBiomeColours) {
    std::set<int> seen;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            ASSERT_NE(at(x, y), None) << "pixel (" << x << ", " << y << ") has no biome colour at alpha 255";
            seen.insert(at(x, y));
        }
    }
    // None can't be in the set, since the assertion above ends the test first, so six entries mean
    // all six biomes.
    EXPECT_EQ(seen.size(), 6U) << "every biome appears somewhere";
}

TEST_F(WorldMap, StartsOnOpenGrassWithAWoodAndAShoreNearby) {
    EXPECT_EQ(at(128, 128), Grass);
    for (int y = 125; y <= 131; ++y) {
        for (int x = 125; x <= 131; ++x) {
            EXPECT_EQ(at(x, y), Grass) << "(" << x << ", " << y << ") is not open grass";
        }
    }
    // A character walks three tiles a second.
    EXPECT_TRUE(near(Forest, 20));
    EXPECT_TRUE(near(Beach, 25) || near(ShWater, 25));
}

TEST_F(WorldMap, IsAnIslandInTheDeepSea) {
    for (int i = 0; i < 256; ++i) {
        // Each i checks one tile on the top, bottom, left and right edge in turn. Spelling out the
        // first pair fixes the element type for the bare braces after it.
        for (const auto& [x, y] : {std::pair{i, 0}, {i, 255}, {0, i}, {255, i}}) {
            ASSERT_EQ(at(x, y), DeWater) << "edge tile (" << x << ", " << y << ")";
        }
    }
}

TEST_F(WorldMap, OnlyBiomesThatTheWorldBordersTouch) {
    // Besides a biome and itself, and the two that share the grass ground.
    const std::set<std::pair<int, int>> allowed{{DeWater, ShWater}, {ShWater, Beach}, {ShWater, Grass},
                                                {DeWater, Grass},   {Beach, Grass},   {Grass, Forest},
                                                {Grass, Desert}};
    int bad = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int a = at(x, y);
                    const int b = at(x + dx, y + dy);
                    // Allowed pairs are stored in one order only, hence the two lookups. Diagonal
                    // neighbours count as touching, and a forbidden contact between two biomes is
                    // counted twice, once from each tile.
                    if (b == None || a == b || allowed.count({a, b}) != 0 || allowed.count({b, a}) != 0) {
                        continue;
                    }
                    // Only the first five contacts are printed, but counting goes on so that the
                    // final check shows the full extent.
                    if (++bad <= 5) {
                        ADD_FAILURE() << names[a] << " at (" << x << ", " << y << ") touches " << names[b]
                                      << " at (" << x + dx << ", " << y + dy << ")";
                    }
                }
            }
        }
    }
    EXPECT_EQ(bad, 0);
}

} // namespace
} // namespace LUM::AssetGen::Testing
