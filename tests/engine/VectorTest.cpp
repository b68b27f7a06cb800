/*
 * Checks the two- and three-part vectors, their conversions to each other and to SFML, and the
 * angle and random helpers. Angles are in radians with y pointing down, so a positive turn looks
 * clockwise on screen. The random test sets the seed with std::srand, whose state is shared by the
 * process.
 */
#include "engine/Math.hpp"
#include "engine/Vector2.hpp"
#include "engine/Vector3.hpp"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

namespace {

using Vesk::Math::Vector2;
using Vesk::Math::Vector3;

// A zero vector has no direction, and dividing by its length would give NaN, so it must come back
// unchanged. (3, 4) has length 5, so a length of 10 doubles it to (6, 8).
TEST(Vector, ZeroStaysZeroWhenNormalizedOrResized) {
    EXPECT_EQ(Vector2().getNormalized(), Vector2());
    EXPECT_EQ(Vector3().getNormalized(), Vector3());
    Vector2 zero;
    zero.setLength(5.0f);
    EXPECT_EQ(zero, Vector2());
    Vector2 v(3.0f, 4.0f);
    v.setLength(10.0f);
    EXPECT_FLOAT_EQ(v.x, 6.0f);
    EXPECT_FLOAT_EQ(v.y, 8.0f);
    EXPECT_FLOAT_EQ(Vector3(2.0f, 3.0f, 6.0f).getNormalized().getLength(), 1.0f);
}

TEST(Vector, AngleIsAtan2OfYOverXWithYDown) {
    struct Case {
        Vector2 v;
        float angle;
    };
    const float pi = Vesk::Math::pi;
    // atan2 runs from -pi to pi: straight left gives +pi, while (-1, -1), left and up, is already
    // negative.
    for (const Case& c : {Case{{1, 0}, 0.0f}, Case{{0, 1}, pi / 2}, Case{{0, -1}, -pi / 2}, Case{{-1, 0}, pi},
                          Case{{-1, -1}, -3 * pi / 4}})
        EXPECT_NEAR(c.v.getAngle(), c.angle, 1e-6f) << c.v.x << "," << c.v.y;
    const Vector2 turned = Vector2(1, 0).getRotated(pi / 2);
    EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
    EXPECT_NEAR(turned.y, 1.0f, 1e-6f);
    // The products are 2 and -2, which cancel exactly, so no tolerance is needed.
    EXPECT_EQ(Vector2(1, 2).getPerpendicular().dot(Vector2(1, 2)), 0.0f);
}

TEST(Vector, ThreeDropsZIntoTwoAndConvertsToSfml) {
    const Vector3 p(11520.0f, 11520.0f, -12.0f);
    const Vector2 ground = p;
    EXPECT_EQ(ground, Vector2(11520.0f, 11520.0f));
    const sf::Vector2f f = p;
    EXPECT_EQ(f, sf::Vector2f(11520.0f, 11520.0f));
    EXPECT_EQ(Vector3(ground, 3.0f).z, 3.0f);
    EXPECT_FLOAT_EQ(Vector2(0, 0).distance(Vector2(3, 4)), 5.0f);
    EXPECT_EQ(Vector2(1, 2) + sf::Vector2f(1, 1), Vector2(2, 3));
}

TEST(Math, RandomintIncludesBothBoundsAndFollowsTheSeed) {
    std::srand(7);
    std::set<int> seen;
    std::vector<int> first;
    for (int i = 0; i < 400; ++i) {
        const int n = Vesk::Math::randomint(-2, 2);
        ASSERT_GE(n, -2);
        ASSERT_LE(n, 2);
        seen.insert(n);
        first.push_back(n);
    }
    // From -2 to 2 there are five values; 400 draws leave practically no chance of missing one.
    EXPECT_EQ(seen.size(), 5u);
    std::srand(7);
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(Vesk::Math::randomint(-2, 2), first[i]);
    EXPECT_EQ(Vesk::Math::randomint(4, 4), 4);
    // Bounds given in the wrong order are accepted, and the result still lies between them.
    const int reversed = Vesk::Math::randomint(9, 3);
    EXPECT_TRUE(reversed >= 3 && reversed <= 9);
    EXPECT_FLOAT_EQ(Vesk::Math::radToDeg(Vesk::Math::degToRad(27.0f)), 27.0f);
}

} // namespace
