#include "app/FrameMath.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace LUM::FrameMath {
namespace {

TEST(AccumulatorTest, FirstFrameRunsNoUpdate) {
    Accumulator accumulator;
    EXPECT_FALSE(accumulator.takeStep());
}

TEST(AccumulatorTest, StallIsClampedAndTheRemainderCarriedOver) {
    Accumulator accumulator;
    EXPECT_EQ(accumulator.add(200000), 50000);
    EXPECT_TRUE(accumulator.takeStep());
    EXPECT_FALSE(accumulator.takeStep());
    EXPECT_EQ(accumulator.banked(), 19697);
}

TEST(AccumulatorTest, ExactlyOneStepBankedWaitsForMore) {
    Accumulator accumulator;
    accumulator.add(stepMicroseconds);
    EXPECT_FALSE(accumulator.takeStep());
    accumulator.add(1);
    EXPECT_TRUE(accumulator.takeStep());
}

TEST(ResizeTest, WorldViewKeepsItsDiagonalBetween1000And4000) {
    struct Case {
        unsigned w, h;
        float expectWidth, expectHeight;
    };
    const float d = 4000.0f / std::hypot(9600.0f, 1200.0f);
    const Case cases[] = {
        {1000, 500, 2400, 1200},         // diagonal 2683: unchanged
        {4000, 500, 9600 * d, 1200 * d}, // scaled down to 4000
    };
    for (const Case& c : cases) {
        const sf::Vector2f size = resizedWorldView({1600, 1200}, c.w, c.h);
        EXPECT_NEAR(size.x, c.expectWidth, 0.5f) << c.w << "x" << c.h;
        EXPECT_NEAR(size.y, c.expectHeight, 0.5f) << c.w << "x" << c.h;
    }
    const sf::Vector2f small = resizedWorldView({300, 300}, 100, 100);
    EXPECT_NEAR(std::hypot(small.x, small.y), 1000.0f, 0.5f);
}

TEST(ResizeTest, MinimisedWindowKeepsTheView) {
    EXPECT_EQ(resizedWorldView({1600, 1200}, 0, 0), sf::Vector2f(1600, 1200));
}

TEST(ClickTest, WindowPixelsMapOntoTheVisibleWorld) {
    const sf::Vector2f center(11520, 11520), size(1600, 1200);
    EXPECT_EQ(clickToWorld(center, size, {0, 0}, {800, 600}), sf::Vector2f(10720, 10920));
    EXPECT_EQ(clickToWorld(center, size, {400, 300}, {800, 600}), center);
    EXPECT_EQ(clickToWorld(center, size, {800, 600}, {800, 600}), sf::Vector2f(12320, 12120));
}

TEST(CameraTest, StaysInsideTheMap) {
    const sf::Vector2f view(1600, 1200);
    EXPECT_EQ(cameraCenter({0, 0}, view), sf::Vector2f(800, 600));
    EXPECT_EQ(cameraCenter({23040, 23040}, view), sf::Vector2f(22240, 22440));
    EXPECT_EQ(cameraCenter({11520, 11520}, view), sf::Vector2f(11520, 11385));
}

TEST(OverlayTest, FramesSinceTheLastRefreshBecomeARatePerSecond) {
    EXPECT_EQ(framesPerSecond(30, 0.5), 60);
    EXPECT_EQ(framesPerSecond(31, 0.51), 61);
    EXPECT_EQ(framesPerSecond(5, 0.0), 0);
}

} // namespace
} // namespace LUM::FrameMath
