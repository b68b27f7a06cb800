/*
 * Checks the arithmetic behind a frame loop and its view with fixed numbers, so no window or clock
 * is needed. Frame times are whole microseconds: a frame's length goes into the accumulator, which
 * caps it and hands out equal steps, while the pacer says how long to sleep and the rate counter
 * how many frames a second to show. The view tests cover the size after a resize, the world point
 * under a click and the limits of the camera.
 */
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
    // A 200 ms stall is cut to 50 ms. One step of 30303 leaves 19697, too little for another, and
    // that stays banked for the next frame.
    EXPECT_EQ(accumulator.add(200000), 50000);
    EXPECT_TRUE(accumulator.takeStep());
    EXPECT_FALSE(accumulator.takeStep());
    EXPECT_EQ(accumulator.banked(), 19697);
}

TEST(AccumulatorTest, ExactlyOneStepBankedWaitsForMore) {
    Accumulator accumulator;
    accumulator.add(stepMicroseconds);
    // takeStep wants more than one step in the bank, so an exact step is held back until a further
    // microsecond arrives.
    EXPECT_FALSE(accumulator.takeStep());
    accumulator.add(1);
    EXPECT_TRUE(accumulator.takeStep());
}

TEST(ResizeTest, WorldViewKeepsItsDiagonalBetween1000And4000) {
    struct Case {
        unsigned w, h;
        float expectWidth, expectHeight;
    };
    // The height of 1200 is kept and the width follows the window's shape: 4000x500 gives
    // 9600x1200, with a diagonal near 9675, which d shrinks to about 3969x496.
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
    // A 300x300 view has a diagonal of about 424, so here it is scaled up to the lower limit.
    const sf::Vector2f small = resizedWorldView({300, 300}, 100, 100);
    EXPECT_NEAR(std::hypot(small.x, small.y), 1000.0f, 0.5f);
}

TEST(ResizeTest, MinimisedWindowKeepsTheView) {
    EXPECT_EQ(resizedWorldView({1600, 1200}, 0, 0), sf::Vector2f(1600, 1200));
}

TEST(ClickTest, WindowPixelsMapOntoTheVisibleWorld) {
    const sf::Vector2f center(11520, 11520), size(1600, 1200);
    // The view's corner is its centre less half its size, and each window pixel covers two world
    // units here.
    EXPECT_EQ(clickToWorld(center, size, {0, 0}, {800, 600}), sf::Vector2f(10720, 10920));
    EXPECT_EQ(clickToWorld(center, size, {400, 300}, {800, 600}), center);
    EXPECT_EQ(clickToWorld(center, size, {800, 600}, {800, 600}), sf::Vector2f(12320, 12120));
}

TEST(CameraTest, StaysInsideTheMap) {
    const sf::Vector2f view(1600, 1200);
    EXPECT_EQ(cameraCenter({0, 0}, view), sf::Vector2f(800, 600));
    EXPECT_EQ(cameraCenter({23040, 23040}, view), sf::Vector2f(22240, 22440));
    // Away from the edges the camera sits 135 above the point it follows; near an edge it stops
    // half a view inside the map.
    EXPECT_EQ(cameraCenter({11520, 11520}, view), sf::Vector2f(11520, 11385));
}

TEST(OverlayTest, FramesSinceTheLastRefreshBecomeARatePerSecond) {
    EXPECT_EQ(framesPerSecond(30, 0.5), 60);
    // 31 / 0.51 is about 60.8, which rounds to 61. No elapsed time gives 0 instead of a division
    // by zero.
    EXPECT_EQ(framesPerSecond(31, 0.51), 61);
    EXPECT_EQ(framesPerSecond(5, 0.0), 0);
}

TEST(OverlayTest, RateCountsRealFrameTimesNotTheClampedOnes) {
    // At 200 ms a frame the accumulator counts 50 ms of each; the rate must still say 5.
    struct Case {
        std::int64_t frameMicroseconds, counted;
        int shown;
    };
    for (const Case c : {Case{200000, 50000, 5}, Case{16667, 16667, 60}, Case{1000000, 50000, 1}}) {
        RateCounter rate;
        Accumulator accumulator;
        bool refreshed = false;
        for (std::int64_t t = 0; t < 2000000; t += c.frameMicroseconds) {
            const FrameCount count = countFrame(c.frameMicroseconds, accumulator, rate);
            EXPECT_EQ(count.counted, c.counted);
            refreshed = count.rateRefreshed || refreshed;
            while (accumulator.takeStep()) {
            }
        }
        EXPECT_TRUE(refreshed);
        EXPECT_EQ(rate.rate(), c.shown) << c.frameMicroseconds;
    }
}

TEST(PacerTest, QuickFramesAreSpacedByTheLimit) {
    FramePacer pacer(50); // 20 ms apart
    EXPECT_EQ(pacer.wait(0), 0);
    std::int64_t now = 0;
    for (int i = 0; i < 5; ++i) {
        now += 5000; // each frame takes 5 ms of work
        const std::int64_t sleep = pacer.wait(now);
        EXPECT_EQ(sleep, 15000);
        now += sleep;
    }
    EXPECT_EQ(now, 100000); // five frames in 100 ms: 50 a second
}

TEST(PacerTest, ALateFrameStartsTheNextAtOnceWithoutABurstAfter) {
    FramePacer pacer(50);
    EXPECT_EQ(pacer.wait(0), 0);
    // The late frame restarts the schedule at 70000, so the next one is due at 90000 and a call at
    // 75000 has 15000 left to sleep.
    EXPECT_EQ(pacer.wait(70000), 0); // 70 ms: three periods late
    // The next frame still gets a whole period, not zero to catch up.
    EXPECT_EQ(pacer.wait(75000), 15000);
}

TEST(PacerTest, ZeroMeansNoLimit) {
    FramePacer pacer(0);
    for (std::int64_t now : {0, 1, 2, 3})
        EXPECT_EQ(pacer.wait(now), 0);
}

} // namespace
} // namespace LUM::FrameMath
