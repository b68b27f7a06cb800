/*
 * Loads small maps into a Chunk and checks the result: each tile's biome and border frame, the
 * trees planted, the world tree handed to physicals and the man taken as the player. A map is
 * given as rows of letters, written to a picture and loaded by a chunk that already belongs to an
 * entity. What gets planted is recorded in WorldFiles::Marker::records, a static list that the
 * tests compare with a replay or with a second run. That list outlives a test, so SetUp clears it
 * before it builds a new entity system.
 */
#include "world/Chunk.hpp"

#include "tests/world/WorldFiles.hpp"
#include "world/ChunkTables.hpp"
#include "world/Physical.hpp"
#include "world/QuadTree.hpp"
#include "world/SplittableLeaf.hpp"

#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace LUM {
namespace {

using Vesk::Math::Vector3;

class ChunkTest : public testing::Test {
protected:
    // Can be called again within a test to start over: the records are emptied and the entity
    // system is replaced, which makes references to an earlier chunk invalid.
    void SetUp() override {
        if (!WorldFiles::haveDisplay()) {
            GTEST_SKIP() << "the chunk's textures need an X display (set DISPLAY)";
        }
        WorldFiles::prepare();
        WorldFiles::Marker::records.clear();
        system = std::make_unique<Drovel::EntitySystem>();
        WorldFiles::registerWorld(*system);
    }

    // Kept apart from loadMap so that a test can call load itself, with a file that does not
    // exist.
    Chunk& makeChunk() {
        const Drovel::EntityId world = system->createEntity();
        auto* chunk = static_cast<Chunk*>(system->createComponent(Chunk::registeredName));
        system->addComponent(world, chunk);
        return *chunk;
    }

    Chunk& loadMap(const std::vector<std::string>& rows) {
        Chunk& chunk = makeChunk();
        chunk.load(WorldFiles::writeMap("map", rows));
        return chunk;
    }

    static const Vesk::Spritesheet& sheet(const std::string& file) { return ChunkTables::get().sheet(file); }

    std::unique_ptr<Drovel::EntitySystem> system;
};

// A 3 by 3 map with its top row to the north. Only the centre tile is judged, by the sheet its
// picture comes from and the frame's column and row in it.
struct BorderCase {
    const char* what;
    std::vector<std::string> map;
    const char* sheet;
    unsigned column;
    unsigned row;
};

TEST_F(ChunkTest, TheCentreTileOfSmallMapsTakesTheRightBorderFrame) {
    // In the first case the centre G has d to its east, south-east and south, and takes column 2,
    // row 3 of the deep water sheet. The opposite corner takes row 0, and a single diagonal
    // neighbour has frames of its own. Where two neighbours both call for a border, the pass that
    // runs later replaces the earlier one's picture.
    const BorderCase cases[] = {
        {"grass with deep water east, south-east and south", {"GGG", "GGd", "Gdd"}, "grasswater.png", 2, 3},
        {"grass with deep water north, north-west and west", {"ddG", "dGG", "GGG"}, "grasswater.png", 2, 0},
        {"grass whose only deep water is north-west", {"dGG", "GGG", "GGG"}, "grasswater.png", 1, 1},
        {"grass whose only deep water is north-east", {"GGd", "GGG", "GGG"}, "grasswater.png", 1, 3},
        {"deep water east, desert west: the later desert pass wins",
         {"GGG", "DGd", "GGG"},
         "grassdesert.png",
         0,
         0},
        {"grass with shallow water north", {"GsG", "GGG", "GGG"}, "grasswatersh.png", 0, 3},
        {"grass with beach south", {"GGG", "GGG", "GBG"}, "grassbeach.png", 0, 2},
        {"shallow water with deep water east", {"sss", "ssd", "sss"}, "water.png", 1, 1},
        {"shallow water with deep water south-west only", {"sss", "sss", "dss"}, "water.png", 2, 0},
        {"beach with shallow water east", {"BBB", "BBs", "BBB"}, "beachwater.png", 0, 0},
        {"beach with shallow water west, south-west and south",
         {"BBB", "sBB", "ssB"},
         "beachwater.png",
         10,
         0},
        {"forest is never dressed", {"FFF", "FFd", "Fdd"}, "grass.png", 1, 1},
        {"deep water has no border of its own", {"GGG", "GdG", "GGG"}, "water.png", 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Chunk& chunk = loadMap(c.map);
        const sf::Sprite& tile = chunk.getTile(1, 1);
        // Compares addresses: the tile must use the sheet's own texture, not an equal copy of it.
        EXPECT_EQ(tile.getTexture(), &sheet(c.sheet).getTexture());
        EXPECT_EQ(tile.getTextureRect(), sheet(c.sheet).getRect(c.column, c.row));
    }
}

TEST_F(ChunkTest, BiomesOfTheGridAndOutsideIt) {
    const Chunk& chunk = loadMap({"Fa", "sB", "dD"});
    EXPECT_EQ(chunk.getWidth(), 2u);
    EXPECT_EQ(chunk.getHeight(), 3u);
    EXPECT_EQ(chunk.getBiome(0, 0), Chunk::Forest);
    // Forest's colour with alpha 254 is no biome: no ground, no planting, no border.
    EXPECT_EQ(chunk.getBiome(1, 0), Chunk::None);
    EXPECT_EQ(chunk.getTile(1, 0).getTexture(), nullptr);
    EXPECT_EQ(chunk.getBiome(0, 1), Chunk::ShWater);
    EXPECT_EQ(chunk.getBiome(1, 1), Chunk::Beach);
    EXPECT_EQ(chunk.getBiome(0, 2), Chunk::DeWater);
    EXPECT_EQ(chunk.getBiome(1, 2), Chunk::Desert);

    // Width and height are themselves the first indices outside, here 2 and 3.
    EXPECT_EQ(chunk.getBiome(2, 0), Chunk::None);
    EXPECT_EQ(chunk.getBiome(0, 3), Chunk::None);
    // Coordinates are unsigned, so looking one tile west of column 0 wraps round to UINT_MAX. That
    // must count as outside rather than reach into the grid.
    EXPECT_EQ(chunk.getBiome(UINT_MAX, 0), Chunk::None);
    EXPECT_TRUE(chunk.isOutside(2, 0));
    EXPECT_TRUE(chunk.isOutside(0, 3));
    EXPECT_TRUE(chunk.isOutside(static_cast<unsigned>(-1), 1));
    EXPECT_FALSE(chunk.isOutside(1, 2));
    EXPECT_EQ(Chunk::getBiomeName(Chunk::ShWater), "ShWater");
}

TEST_F(ChunkTest, OneGrassTileMakesAOneTileWorld) {
    const Chunk& chunk = loadMap({"G"});
    const QuadTree* tree = Chunk::getWorldTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->getRoot().bounds, sf::FloatRect(0, 0, 90, 90));
    EXPECT_EQ(chunk.getTile(0, 0).getTexture(), &sheet("grass.png").getTexture());
    EXPECT_EQ(chunk.getTile(0, 0).getPosition(), sf::Vector2f(0, 0));
    // Grass plants only by a rare draw, so there may be no marker at all, but one tile never gives
    // more than one.
    EXPECT_LE(WorldFiles::Marker::records.size(), 1u);
}

TEST_F(ChunkTest, AMissingMapPictureIsAClearError) {
    Chunk& chunk = makeChunk();
    try {
        chunk.load("no such map.png");
        // FAIL leaves the test at once and throws nothing by default, so the handler below sees
        // only what load threw.
        FAIL() << "load must throw";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        // rfind with position 0 can match only at the very start, so this checks that the text
        // begins with the phrase.
        EXPECT_EQ(text.rfind("Couldn't load main chunk", 0), 0u) << text;
        EXPECT_NE(text.find("no such map.png"), std::string::npos) << text;
    }
}

// The draws, in the order each biome makes them, replayed with the C library's rand() from its
// unseeded state, which is what the first clients planted from. Every client must make exactly these,
// since they decide where each tree stands and so its entity number.
TEST_F(ChunkTest, PlantingFollowsTheDrawsInTheirOrder) {
    // Forest lies between rows of grass, desert and beach, so a draw too many or too few for one
    // biome shifts the trees planted after it.
    const std::string forest(20, 'F');
    const std::vector<std::string> rows = {forest, std::string(20, 'G'), forest, std::string(20, 'D'),
                                           forest, std::string(20, 'B'), forest};
    loadMap(rows);

    // The C standard gives rand() the same sequence after srand(1) as in a program that never
    // seeded it, whatever was drawn before.
    std::srand(1);
    std::vector<WorldFiles::Marker::Record> expected;
    // rand() % 900 is 0 to 899, and integer division by 10 makes it 0 to 89, so the result runs
    // from -45 to 44. A remainder of 437 gives 43 - 45 = -2.
    const auto offset = [] {
        return (std::rand() % 900) / 10 - 45;
    };
    // Column by column, and down each column. All tiles draw from a single sequence, so swapping
    // the loops would give every tile other numbers.
    for (unsigned x = 0; x < 20; ++x) {
        for (unsigned y = 0; y < rows.size(); ++y) {
            const char biome = rows[y][x];
            const auto at = [&](int dx, int dy) {
                return Vector3(static_cast<float>(x * 90) + static_cast<float>(dx),
                               static_cast<float>(y * 90) + static_cast<float>(dy), 0);
            };
            if (biome == 'F' || biome == 'G') {
                // One time in ten, two more draws are made. Their values have no bearing on the
                // trees, but they must still be taken or all later draws would slip.
                if (std::rand() % 100 >= 90) {
                    (void)std::rand();
                    (void)std::rand();
                }
                // Two separate statements fix the order, x before y. As two arguments of one call
                // they could be evaluated either way round.
                const int dx = offset();
                const int dy = offset();
                // Only the chosen branch is evaluated, so forest and grass both take exactly one
                // draw here. Forest plants on 85 to 99 out of 100, grass on a single value out of
                // 500.
                const bool tree = biome == 'F' ? std::rand() % 100 >= 85 : std::rand() % 500 == 499;
                if (tree) {
                    // The entity number is left at 0 because only kind and position are compared
                    // below.
                    expected.push_back({0, "Test.Tree", at(dx, dy)});
                }
            } else if (biome == 'D') {
                const int dx = offset();
                const int dy = offset();
                if (std::rand() % 500 == 499) {
                    expected.push_back({0, "Test.Cactus", at(dx, dy)});
                }
            } else if (biome == 'B' && std::rand() % 100 >= 90) {
                (void)std::rand();
            }
        }
    }
    const auto& planted = WorldFiles::Marker::records;
    // Stops here when the counts differ, since the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(planted.size(), expected.size());
    ASSERT_GE(planted.size(), 3u) << "the forest rows should plant several trees";
    for (std::size_t i = 0; i < planted.size(); ++i) {
        EXPECT_EQ(planted[i].kind, expected[i].kind) << "planting " << i;
        EXPECT_EQ(planted[i].position, expected[i].position) << "planting " << i;
    }
}

TEST_F(ChunkTest, TheSameMapPlantsTheSameTreesWithTheSameNumbersTwice) {
    const std::vector<std::string> rows = {"FFFFFFFF", "FFGGDDFF", "FFFFFFFF", "BBBBssdd"};
    std::vector<std::vector<WorldFiles::Marker::Record>> runs;
    std::vector<std::vector<sf::IntRect>> grounds;
    for (int run = 0; run < 2; ++run) {
        // The test framework has already called this once; calling it for each run gives both the
        // same start, with empty records and a fresh entity system.
        SetUp();
        const Chunk& chunk = loadMap(rows);
        // A copy, taken before the next SetUp empties the shared list.
        runs.push_back(WorldFiles::Marker::records);
        grounds.emplace_back();
        for (unsigned x = 0; x < chunk.getWidth(); ++x) {
            for (unsigned y = 0; y < chunk.getHeight(); ++y) {
                // The frames are compared as well, since the ground's pictures must come out the
                // same in both runs, not just the trees.
                grounds.back().push_back(chunk.getTile(x, y).getTextureRect());
            }
        }
    }
    ASSERT_FALSE(runs[0].empty());
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (std::size_t i = 0; i < runs[0].size(); ++i) {
        EXPECT_EQ(runs[0][i].entity, runs[1][i].entity);
        EXPECT_EQ(runs[0][i].position, runs[1][i].position);
    }
    EXPECT_EQ(grounds[0], grounds[1]);
}

TEST_F(ChunkTest, EveryPhysicalIsHandedTheWorldTree) {
    loadMap({"FFFF", "FFFF", "FFFF", "FFFF"});
    QuadTree* tree = Chunk::getWorldTree();
    // This entity appears after the map was loaded, so the tree must also reach physicals added
    // later, not just those planted during load.
    const Drovel::EntityId later = system->createEntity();
    system->addComponent(later, Physical::registeredName);
    const auto* physical =
        static_cast<Physical*>(system->getEntityComponents(later, Physical::registeredName)[0]);
    EXPECT_EQ(physical->getTree(), tree);
    for (const auto& record : WorldFiles::Marker::records) {
        const auto* planted =
            static_cast<Physical*>(system->getEntityComponents(record.entity, Physical::registeredName)[0]);
        EXPECT_EQ(planted->getTree(), tree);
        EXPECT_EQ(planted->getPosition(), record.position);
    }
}

// The chunk learns of men as their components are added and removed. A second man does not replace
// the first, and when the first goes the player becomes null, although the second still exists.
TEST_F(ChunkTest, TheFirstManReportedIsThePlayerUntilItGoes) {
    Chunk& chunk = loadMap({"G"});
    EXPECT_EQ(chunk.getPlayer(), nullptr);
    const Drovel::EntityId first = system->createEntity();
    system->addComponent(first, "LUM.Game.Man");
    Drovel::Component* firstMan = system->getEntityComponents(first, "LUM.Game.Man")[0];
    EXPECT_EQ(chunk.getPlayer(), firstMan);
    const Drovel::EntityId second = system->createEntity();
    system->addComponent(second, "LUM.Game.Man");
    EXPECT_EQ(chunk.getPlayer(), firstMan);
    system->destroyEntity(first);
    EXPECT_EQ(chunk.getPlayer(), nullptr);
}

} // namespace
} // namespace LUM
