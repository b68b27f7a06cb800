/*
 * Checks the snake first as plain rules, feeding tables of input to its static facing and
 * crawl-step functions, then as an entity made from its template in a world of one small chunk.
 * The world tests share an order: lay the chunk, create the snake, then run updates through
 * untilCrawling, because a resting snake has phase 0. Only then do they read its floor, its
 * position or the pixels it draws.
 */
#include "actors/Snake.hpp"

#include "tests/actors/ActorTestWorld.hpp"
#include "world/Physical.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace LUM {
namespace {

using Testing::ActorTestWorld;

TEST(SnakeFacing, EachDirectionShowsItsPictureWithInclusiveBounds) {
    struct Case {
        float direction;
        Snake::Facing facing;
    };
    const Snake::Facing down{false, 0};
    const Snake::Facing right{true, 1};
    const Snake::Facing up{false, 1};
    const Snake::Facing left{true, 0};
    // The values sit on both sides of each border. Down holds both its ends, 45 and 135, while up
    // holds 225 but leaves 315 to right.
    const Case cases[] = {
        {0, right},     {44.9f, right}, {45, down}, {90, down},   {135, down},  {135.1f, left},  {180, left},
        {224.9f, left}, {225, up},      {270, up},  {314.9f, up}, {315, right}, {359.9f, right},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Snake::facingFor(c.direction), c.facing) << c.direction;
    }
}

TEST(SnakeCrawl, TheFourStepCycleAlternatesRowsAndWigglesOnlyVertically) {
    struct Step {
        std::uint8_t phase;
        std::uint8_t row;
        bool mirrored;
    };
    // From the first step of a fresh crawl: after each step, the phase, row and flip.
    const Step vertical[] = {{2, 1, false}, {3, 0, false}, {4, 1, true}, {1, 0, false}, {2, 1, false}};
    // A horizontal crawl never flips. A vertical one is flipped only in phase 4, and the step back
    // to phase 1 must clear that. The fifth entry repeats the first: phase 4 wraps to 1, not to
    // the resting 0.
    const Step horizontal[] = {{2, 1, false}, {3, 0, false}, {4, 1, false}, {1, 0, false}, {2, 1, false}};
    for (const bool isHorizontal : {false, true}) {
        std::uint8_t phase = 1;
        std::uint8_t row = 0;
        bool mirrored = false;
        int index = 0;
        for (const Step& expected : isHorizontal ? horizontal : vertical) {
            Snake::advanceCrawl(phase, row, mirrored, isHorizontal);
            EXPECT_EQ(phase, expected.phase)
                << "step " << index << (isHorizontal ? " horizontal" : " vertical");
            EXPECT_EQ(row, expected.row) << "step " << index;
            EXPECT_EQ(mirrored, expected.mirrored) << "step " << index;
            ++index;
        }
    }
}

// Runs updates until the snake has crawled for at least one update.
void untilCrawling(ActorTestWorld& world, const Snake& snake) {
    // At most 264 updates, 8 seconds at 33 a second, so a snake that never starts fails the check
    // below instead of looping for ever.
    for (int i = 0; i < 8 * 33 && snake.getPhase() == 0; ++i) {
        world.update();
    }
    ASSERT_NE(snake.getPhase(), 0);
    world.update();
}

TEST(SnakeInTheWorld, SinksIntoWaterAndSand) {
    const std::pair<char, int> cases[] = {{'s', -15}, {'d', -15}, {'D', -5}, {'B', -5}, {'G', 0}};
    for (const auto& [biome, floor] : cases) {
        ActorTestWorld world;
        world.addChunk(std::vector<std::string>(4, std::string(4, biome)));
        Snake& snake = world.only<Snake>(world.es.instantiateTemplate("LUM.Snake"));
        untilCrawling(world, snake);
        EXPECT_EQ(snake.getFloor(), floor) << biome;
    }
}

TEST(SnakeInTheWorld, NeverStraysFromASmallMap) {
    ActorTestWorld world;
    world.addChunk({"GGG", "GsG", "GGG"});
    // Seeded before the snake is created, so std::rand gives the same sequence in each run.
    std::srand(3);
    Snake& snake = world.only<Snake>(world.es.instantiateTemplate("LUM.Snake"));
    const Physical& body = *snake.getPhysical();
    untilCrawling(world, snake);
    // Two minutes of crawling and resting: a crawling snake is put back whenever a step took it off.
    for (int i = 0; i < 120 * 33; ++i) {
        world.update();
        const Vesk::Math::Vector3 p = body.getPosition();
        ASSERT_GT(p.x, -90.0f) << "update " << i;
        ASSERT_GT(p.y, -90.0f) << "update " << i;
        ASSERT_LT(p.x, 4 * 90.0f) << "update " << i;
        ASSERT_LT(p.y, 4 * 90.0f) << "update " << i;
        // The middle tile is 's', where the floor is -15, yet z must stay 0: sinking is kept apart
        // from the body's position.
        ASSERT_EQ(p.z, 0.0f);
    }
}

TEST(SnakeInTheWorld, DrawsOnlyOnScreenWithTheSunkPartCutOff) {
    for (const auto& [biome, hidden] : {std::pair{'G', 0u}, std::pair{'s', 15u}}) {
        ActorTestWorld world;
        world.addChunk(std::vector<std::string>(4, std::string(4, biome)));
        Snake& snake = world.only<Snake>(world.es.instantiateTemplate("LUM.Snake"));
        untilCrawling(world, snake);
        const Vesk::Math::Vector3 p = snake.getPhysical()->getPosition();
        // One world unit per pixel around the snake, so its pixels can be counted.
        const unsigned seen = world.drawnPixels({p.x - 64, p.y - 96, 128, 128}, Testing::snakeColour);
        const unsigned width = snake.isHorizontal() ? 80 : 40;
        const unsigned height = snake.isHorizontal() ? 40 : 80;
        // The hidden rows come off the height in either pose: on 's' a horizontal snake shows 80 *
        // (40 - 15) = 2000 pixels, a vertical one 40 * (80 - 15) = 2600.
        EXPECT_EQ(seen, width * (height - hidden)) << biome;
        EXPECT_EQ(world.drawnPixels({p.x + 500, p.y, 128, 128}, Testing::snakeColour), 0u) << biome;
    }
}

} // namespace
} // namespace LUM
