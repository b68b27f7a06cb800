/*
 * Checks the collision geometry from the bottom up: overlap of one-dimensional projections, then
 * the radii, points and axes of the shapes, then collide, which tests two shapes for overlap. On a
 * hit, collide gives a depth and an axis pointing from the second shape towards the first, so
 * moving the first by axis times depth separates them. Extents that only touch count as
 * overlapping with depth 0.
 */
#include "world/CollisionShape.hpp"

#include "world/CircleCollisionShape.hpp"
#include "world/PolygonCollisionShape.hpp"
#include "world/RectangleCollisionShape.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace LUM {
namespace {

using Vesk::Math::Vector2;

TEST(Projection, TouchingExtentsOverlapAndContainmentIncludesTheEnds) {
    const Projection a{0, 10};
    EXPECT_TRUE(a.overlaps({10, 20}));
    EXPECT_TRUE((Projection{10, 20}).overlaps(a));
    EXPECT_FALSE(a.overlaps({10.5f, 20}));
    // The shared part runs from 4 to 10, so it is 6 whichever side asks.
    EXPECT_FLOAT_EQ(a.getOverlap({4, 20}), 6);
    EXPECT_FLOAT_EQ((Projection{4, 20}).getOverlap(a), 6);
    EXPECT_TRUE(a.contains({0, 10}));
    EXPECT_TRUE(a.contains({2, 3}));
    EXPECT_FALSE(a.contains({-1, 3}));
}

TEST(CollisionShapes, RadiiPointsAndAxes) {
    // The radius is the distance of the farthest point from the origin: 5 for (3, 4) and 6 for
    // (-6, 0).
    const PolygonCollisionShape triangle({{3, 4}, {-6, 0}});
    EXPECT_FLOAT_EQ(triangle.getRadius(), 6);
    EXPECT_THROW((void)triangle.getPoint(2), std::out_of_range);
    EXPECT_FLOAT_EQ(PolygonCollisionShape({}).getRadius(), 0);

    const RectangleCollisionShape rect(6, 8);
    // Half the sides are 3 and 4, so a corner is 5 away from the centre.
    EXPECT_FLOAT_EQ(rect.getRadius(), 5);
    ASSERT_EQ(rect.getAxisCount(), 2u);
    EXPECT_EQ(rect.getAxis(0), Vector2(1, 0));
    EXPECT_EQ(rect.getAxis(1), Vector2(0, 1));
    EXPECT_EQ(rect.getPoint(0), Vector2(-3, -4));
    EXPECT_EQ(rect.getPoint(2), Vector2(3, 4));

    const CircleCollisionShape circle(10);
    // 24 points lie 15 degrees apart, so point 6 is a quarter turn from point 0.
    ASSERT_EQ(circle.getPointCount(), 24u);
    // Point 0 straight up, then clockwise on screen (y grows downwards).
    EXPECT_NEAR(circle.getPoint(0).x, 0, 1e-3);
    EXPECT_NEAR(circle.getPoint(0).y, -10, 1e-3);
    EXPECT_NEAR(circle.getPoint(6).x, 10, 1e-3);
    EXPECT_NEAR(circle.getPoint(6).y, 0, 1e-3);
    const Projection p = circle.project({5, 0}, {1, 0});
    EXPECT_FLOAT_EQ(p.min, -5);
    EXPECT_FLOAT_EQ(p.max, 15);
}

TEST(CollisionShapes, OctagonPointsFollowTheOutline) {
    const std::unique_ptr<PolygonCollisionShape> octagon(createOctagonShape({40, 20}, 5));
    ASSERT_EQ(octagon->getPointCount(), 8u);
    // Half the size is 20 by 10, and each corner is cut by 5: the top edge ends at x = 20 - 5 = 15
    // and the side starts at y = -10 + 5 = -5.
    const Vector2 expected[8] = {{-15, -10}, {15, -10}, {20, -5}, {20, 5},
                                 {15, 10},   {-15, 10}, {-20, 5}, {-20, -5}};
    for (unsigned i = 0; i < 8; ++i) {
        EXPECT_EQ(octagon->getPoint(i), expected[i]) << "point " << i;
    }
    // The first edge runs along the top, so its normal is vertical.
    EXPECT_NEAR(std::abs(octagon->getAxis(0).y), 1, 1e-6);
}

// `bx` is how far B stands to the right of A. Both are 40 wide, so the depth is 40 - bx: 10 at 30,
// 0 at 40 where they just touch, and no hit at 41.
struct OctagonCase {
    float bx;
    bool hits;
    float depth;
};

class OctagonPair : public testing::TestWithParam<OctagonCase> {};

TEST_P(OctagonPair, DepthAndAxisAlongX) {
    const std::unique_ptr<PolygonCollisionShape> a(createOctagonShape({40, 40}, 10));
    const std::unique_ptr<PolygonCollisionShape> b(createOctagonShape({40, 40}, 10));
    // Starts at a value no hit can give, so a depth of 0 is told apart from one never written.
    float depth = -1;
    Vector2 axis;
    ASSERT_EQ(collide(a.get(), b.get(), {0, 0}, {GetParam().bx, 0}, depth, axis), GetParam().hits);
    if (GetParam().hits) {
        EXPECT_NEAR(depth, GetParam().depth, 1e-4);
        // Pointing from B towards A: the push that separates A.
        EXPECT_NEAR(axis.x, -1, 1e-6);
        EXPECT_NEAR(axis.y, 0, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Distances, OctagonPair,
                         testing::Values(OctagonCase{30, true, 10}, OctagonCase{40, true, 0},
                                         OctagonCase{41, false, 0}));

TEST(Collide, TwoCirclesUseOnlyTheLineBetweenTheirCentres) {
    const CircleCollisionShape a(10);
    const CircleCollisionShape b(10);
    float depth = 0;
    Vector2 axis;
    ASSERT_TRUE(collide(&a, &b, {0, 0}, {0, 15}, depth, axis));
    EXPECT_FLOAT_EQ(depth, 5);
    EXPECT_EQ(axis, Vector2(0, -1));
    // The centres are about 20.08 apart, just over the two radii together, although the extents
    // along x and y still overlap by 5.8.
    EXPECT_FALSE(collide(&a, &b, {0, 0}, {14.2f, 14.2f}, depth, axis));
}

TEST(Collide, AnEqualOverlapKeepsTheEarlierAxis) {
    const RectangleCollisionShape a(10, 10);
    const RectangleCollisionShape b(10, 10);
    float depth = 0;
    Vector2 axis;
    // Overlaps of 2 on both axes: A's x axis comes first and wins.
    ASSERT_TRUE(collide(&a, &b, {0, 0}, {8, 8}, depth, axis));
    EXPECT_FLOAT_EQ(depth, 2);
    EXPECT_EQ(axis, Vector2(-1, 0));
    // With the places swapped the x axis still wins, but its sign turns to point towards A again.
    ASSERT_TRUE(collide(&a, &b, {8, 8}, {0, 0}, depth, axis));
    EXPECT_EQ(axis, Vector2(1, 0));
}

// The pebble spans y from -3 to 7 inside a wall from -10 to 10. Its shortest way out is 13
// downwards; moving it by just the shared extent of 10 would leave it 3 deep.
TEST(Collide, AContainedShapeIsPushedAllTheWayOut) {
    const RectangleCollisionShape wall(100, 20);
    const CircleCollisionShape pebble(5);
    const Vector2 start{0, 2};
    float depth = 0;
    Vector2 axis;
    ASSERT_TRUE(collide(&pebble, &wall, start, {0, 0}, depth, axis));
    // For an axis of length 1 this sum is 1 only along x or y; a diagonal would give about 1.41.
    EXPECT_NEAR(std::abs(axis.x) + std::abs(axis.y), 1, 1e-3);
    EXPECT_GT(depth, 0);
    float after = 0;
    Vector2 ignored;
    const bool stillHits = collide(&pebble, &wall, start + axis * depth, {0, 0}, after, ignored);
    // Touching still counts as a hit, so after the push a hit with almost no depth is accepted
    // too.
    EXPECT_TRUE(!stillHits || after < 1e-3) << "left overlapping by " << after;
    // The same from the wall's side: the wall moves off the pebble.
    ASSERT_TRUE(collide(&wall, &pebble, {0, 0}, start, depth, axis));
    const bool wallHits = collide(&wall, &pebble, axis * depth, start, after, ignored);
    EXPECT_TRUE(!wallHits || after < 1e-3);
}

} // namespace
} // namespace LUM
