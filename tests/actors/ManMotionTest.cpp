// The character's movement and animation rules on their own: speeds, floors,
// the music switch, staying on the map and the choice of frames.

#include "actors/ManMotion.hpp"

#include "engine/Math.hpp"
#include "world/AssetFiles.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace LUM::ManMotion {
namespace {

// Holds the binds for a couple of seconds and returns the speed reached.
Vesk::Math::Vector2 settle(float up, float down, float left, float right, float run) {
    const float maxSpeed = topSpeed(run);
    Vesk::Math::Vector2 speed;
    for (int i = 0; i < 200; ++i) {
        speed = steer(speed, wantedDirection(up, down, left, right, maxSpeed), 1.0f / 33.0f, maxSpeed);
        EXPECT_LE(speed.getLength(), maxSpeed + 0.01f);
    }
    return speed;
}

TEST(ManMotion, TopSpeedIsReachedWalkingAndRunning) {
    EXPECT_NEAR(settle(0, 0, 0, 1, 0).x, 270.0f, 0.01f);
    EXPECT_NEAR(settle(0, 0, 0, 1, 1).x, 675.0f, 0.01f);
    EXPECT_NEAR(settle(1, 0, 0, 0, 1).y, -675.0f, 0.01f);
}

TEST(ManMotion, DiagonalInputIsNoFasterThanStraight) {
    const float straight = settle(0, 0, 0, 1, 0).getLength();
    EXPECT_NEAR(settle(0, 1, 0, 1, 0).getLength(), straight, 0.01f);
    EXPECT_NEAR(settle(1, 0, 1, 0, 1).getLength(), 675.0f, 0.01f);
    // A stick pushed half way walks at half speed, it is not stretched to full.
    EXPECT_NEAR(settle(0, 0, 0, 0.5f, 0).getLength(), 135.0f, 0.01f);
}

TEST(ManMotion, SteeringClosesAnEighthOfTheGapPerSecondOfDtAndClampsPerAxis) {
    const Vesk::Math::Vector2 first = steer({0, 0}, {270, 0}, 1.0f / 33.0f, 270);
    EXPECT_NEAR(first.x, 270.0f * 8.0f / 33.0f, 1e-3f);
    // A long step overshoots the wanted speed; the clamp holds it at the top.
    EXPECT_EQ(steer({0, 0}, {270, -270}, 1.0f, 270), Vesk::Math::Vector2(270, -270));
    // Letting go of Run keeps the character no faster than walking.
    EXPECT_EQ(steer({675, 0}, {0, 0}, 0.0f, 270).x, 270.0f);
}

TEST(ManMotion, FloorsAndSinking) {
    struct Case {
        unsigned biome;
        float floor;
    };
    for (const Case c : {Case{ShWater, -45}, Case{DeWater, -180}, Case{Desert, -5}, Case{Beach, -5},
                         Case{Grass, 0}, Case{Forest, 0}, Case{None, 0}}) {
        EXPECT_EQ(floorHeight(c.biome), c.floor) << "biome " << c.biome;
    }
    EXPECT_FALSE(isSubmerged(false, ShWater, -15.0f));
    EXPECT_TRUE(isSubmerged(false, ShWater, -15.5f));
    EXPECT_TRUE(isSubmerged(true, DeWater, -15.0f));
    EXPECT_FALSE(isSubmerged(true, DeWater, -14.5f));
    EXPECT_FALSE(isSubmerged(true, Desert, -45.0f));
}

TEST(ManMotion, FallingApproachesTerminalSpeedInDoublePrecision) {
    const float dt = 1.0f / 33.0f;
    EXPECT_EQ(fall(480.0f, dt), static_cast<float>(480.0 + (-1177.2 - 480.0) * static_cast<double>(dt)));
    float vz = 0;
    for (int i = 0; i < 2000; ++i) {
        vz = fall(vz, dt);
    }
    EXPECT_NEAR(vz, -1177.2f, 0.01f);
}

TEST(ManMotion, MusicChangesOnlyIntoTheDesertAndFromItOntoGrass) {
    EXPECT_STREQ(musicFor(Desert, Grass), AssetFiles::desertMusic);
    EXPECT_STREQ(musicFor(Grass, Desert), AssetFiles::grassMusic);
    EXPECT_EQ(musicFor(ShWater, Desert), nullptr);
    EXPECT_EQ(musicFor(Grass, ShWater), nullptr);
    EXPECT_EQ(musicFor(Desert, Desert), nullptr);
    EXPECT_EQ(musicFor(Beach, Desert), nullptr);
}

TEST(ManMotion, AnimationFollowsTheDirectionOfTravel) {
    struct Case {
        float degrees;
        const char* name;
    };
    const std::vector<Case> cases{
        {0, "Right"},     {20, "Right"},    {30, "DownRight"}, {45, "DownRight"}, {70, "Down"},
        {90, "Down"},     {110, "Down"},    {135, "DownLeft"}, {160, "Left"},     {180, "Left"},
        {-180, "Left"},   {-160, "Left"},   {-135, "UpLeft"},  {-90, "Up"},       {-70, "Up"},
        {-45, "UpRight"}, {-30, "UpRight"}, {-20, "Right"},
    };
    for (const Case& c : cases) {
        const float a = Vesk::Math::degToRad(c.degrees);
        const Vesk::Math::Vector2 speed{100.0f * std::cos(a), 100.0f * std::sin(a)};
        EXPECT_EQ(chooseAnimation(speed), c.name) << c.degrees << " degrees";
    }
}

TEST(ManMotion, SlowSpeedsIdleAndFastOnesAnimateThreeTimesAsFast) {
    const float dt = 0.03f;
    // The thresholds are on the squared speed.
    EXPECT_EQ(chooseAnimation({std::sqrt(270.0f) * 0.999f, 0}), "Idle");
    EXPECT_EQ(chooseAnimation({0, 0}), "Idle");
    EXPECT_EQ(chooseAnimation({std::sqrt(285.0f), 0}), "Right");
    EXPECT_EQ(animationTime({std::sqrt(285.0f), 0}, dt), dt);
    EXPECT_EQ(animationTime({0, std::sqrt(301.0f)}, dt), 3 * dt);
}

TEST(ManMotion, HairFramesAndMirroring) {
    struct Case {
        const char* name;
        unsigned column;
        bool mirrored;
    };
    for (const Case c : {Case{"Idle", 0, false}, Case{"Down", 0, false}, Case{"Up", 4, false},
                         Case{"UpRight", 3, false}, Case{"UpLeft", 3, true}, Case{"DownRight", 1, false},
                         Case{"DownLeft", 1, true}, Case{"Right", 2, false}, Case{"Left", 2, true}}) {
        const HairFrame frame = hairFrame(c.name);
        EXPECT_TRUE(frame.known) << c.name;
        EXPECT_EQ(frame.column, c.column) << c.name;
        EXPECT_EQ(frame.mirrored, c.mirrored) << c.name;
    }
    EXPECT_FALSE(hairFrame("Swim").known);
}

TEST(ManMotion, TilesOfNegativeAndWildPositionsAreOutside) {
    EXPECT_EQ(tileOf(11520, 11610), (Tile{128, 129}));
    EXPECT_EQ(tileOf(-0.5f, 89.9f), (Tile{0, 0}));
    EXPECT_TRUE(isOutside(tileOf(-100, 10), 4, 4));
    EXPECT_TRUE(isOutside(tileOf(1e30f, 10), 4, 4));
    EXPECT_TRUE(isOutside(tileOf(NAN, 10), 4, 4));
}

TEST(ManMotion, OutsideTheMapTheWalkFindsTheEdge) {
    const unsigned w = 4;
    const unsigned h = 3;
    const unsigned minus1 = static_cast<unsigned>(-1);
    struct Case {
        Tile start;
        Tile found;
    };
    const std::vector<Case> cases{
        {{4, 1}, {3, 1}},           // east: left one
        {{2, 3}, {2, 2}},           // south: up one
        {{2, minus1}, {2, 0}},      // north: down one
        {{minus1, 1}, {0, 1}},      // west: right one
        {{minus1, minus1}, {0, 0}}, // north-west corner
        {{4, 3}, {3, 2}},           // south-east corner: the walk would never end
        {{4, minus1}, {3, 0}},      // north-east corner
        {{1000, 1}, {3, 1}},        // far out east
        {{minus1 - 50, 2}, {0, 2}}, // far out west
        {{2, 1}, {2, 1}},           // already inside
    };
    for (const Case& c : cases) {
        const auto found = findInsideTile(c.start, w, h);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, c.found) << "from " << static_cast<int>(c.start.x) << ","
                                   << static_cast<int>(c.start.y);
    }
    EXPECT_FALSE(findInsideTile({0, 0}, 0, 0).has_value());
}

TEST(ManMotion, EdgesBlockOnlyTheWayOut) {
    const Vesk::Math::Vector2 any{-100, -100};
    EXPECT_EQ(blockAtEdges(any, {0, 0}, 4, 4), Vesk::Math::Vector2(0, 0));
    EXPECT_EQ(blockAtEdges({-100, 50}, {0, 2}, 4, 4), Vesk::Math::Vector2(0, 50));
    EXPECT_EQ(blockAtEdges({100, 100}, {3, 3}, 4, 4), Vesk::Math::Vector2(0, 0));
    EXPECT_EQ(blockAtEdges({100, -100}, {1, 1}, 4, 4), Vesk::Math::Vector2(100, -100));
}

// A new player's first place is a Grass tile within two tiles of the start, spread by the seed, and
// the start point itself where no such tile is near.
TEST(ManMotion, NewPlayersStartOnGrassAroundTheStartTile) {
    const auto map = [](unsigned x, unsigned y) -> unsigned {
        // Water in the top rows of the area and the column right of the start.
        return y < 127 || x == 129 ? ShWater : Grass;
    };
    std::vector<std::pair<unsigned, unsigned>> tiles;
    for (std::uint32_t seed = 0; seed < 400; ++seed) {
        const Vesk::Math::Vector2 at = spawnPoint(seed * 2654435761u, map);
        const unsigned x = static_cast<unsigned>(at.x / tileSize);
        const unsigned y = static_cast<unsigned>(at.y / tileSize);
        ASSERT_EQ(map(x, y), Grass) << at.x << ", " << at.y;
        ASSERT_TRUE(x >= 126 && x <= 130 && y >= 126 && y <= 130) << x << ", " << y;
        tiles.emplace_back(x, y);
    }
    std::sort(tiles.begin(), tiles.end());
    tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
    EXPECT_EQ(tiles.size(), 4u * 4u) << "every grass tile of the 5 x 5 around the start gets players";

    const Vesk::Math::Vector2 nowhere =
        spawnPoint(12345u, [](unsigned, unsigned) { return unsigned{Desert}; });
    EXPECT_EQ(nowhere.x, 11520.0f);
    EXPECT_EQ(nowhere.y, 11520.0f);
}

} // namespace
} // namespace LUM::ManMotion
