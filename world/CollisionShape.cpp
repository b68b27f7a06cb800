#include "world/CollisionShape.hpp"

#include "world/CircleCollisionShape.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace LUM {

CollisionShape::~CollisionShape() = default;

Projection CollisionShape::project(const Vesk::Math::Vector2& position,
                                   const Vesk::Math::Vector2& axis) const {
    const unsigned count = getPointCount();
    if (count == 0) {
        const float p = position.dot(axis);
        return {p, p};
    }
    float low = (position + getPoint(0)).dot(axis);
    float high = low;
    for (unsigned i = 1; i < count; ++i) {
        const float p = (position + getPoint(i)).dot(axis);
        low = std::min(low, p);
        high = std::max(high, p);
    }
    return {low, high};
}

unsigned CollisionShape::getAxisCount() const {
    return getPointCount();
}

Vesk::Math::Vector2 CollisionShape::getAxis(unsigned index) const {
    const unsigned next = index + 1 >= getAxisCount() ? 0 : index + 1;
    return (getPoint(index) - getPoint(next)).getPerpendicular().getNormalized();
}

namespace {

// One axis of the separating-axis test. False when it separates the shapes; otherwise keeps the smallest
// push seen so far (an equal one keeps the earlier axis).
bool testAxis(const CollisionShape& a, const CollisionShape& b, const Vesk::Math::Vector2& positionA,
              const Vesk::Math::Vector2& positionB, Vesk::Math::Vector2 t, float& depth,
              Vesk::Math::Vector2& axis) {
    const Projection pA = a.project(positionA, t);
    const Projection pB = b.project(positionB, t);
    if (!pA.overlaps(pB)) {
        return false;
    }
    float o = pA.getOverlap(pB);
    if (pA.contains(pB) || pB.contains(pA)) {
        // The overlap alone would leave a contained shape inside: push it out past the nearer end.
        o += std::min(std::abs(pA.min - pB.min), std::abs(pA.max - pB.max));
    }
    if (o < depth) {
        depth = o;
        if (pB.min > pA.min) {
            t = -t;
        }
        axis = t;
    }
    return true;
}

} // namespace

bool collide(const CollisionShape* a, const CollisionShape* b, const Vesk::Math::Vector2& positionA,
             const Vesk::Math::Vector2& positionB, float& depth, Vesk::Math::Vector2& axis) {
    float bestDepth = std::numeric_limits<float>::max();
    Vesk::Math::Vector2 bestAxis;

    if (dynamic_cast<const CircleCollisionShape*>(a) != nullptr &&
        dynamic_cast<const CircleCollisionShape*>(b) != nullptr) {
        if (!testAxis(*a, *b, positionA, positionB, (positionB - positionA).getNormalized(), bestDepth,
                      bestAxis)) {
            return false;
        }
    } else {
        // A's axes first, then B's: the order decides which axis wins a tie.
        const unsigned countA = a->getAxisCount();
        for (unsigned i = 0; i < countA; ++i) {
            if (!testAxis(*a, *b, positionA, positionB, a->getAxis(i), bestDepth, bestAxis)) {
                return false;
            }
        }
        const unsigned countB = b->getAxisCount();
        for (unsigned i = 0; i < countB; ++i) {
            if (!testAxis(*a, *b, positionA, positionB, b->getAxis(i), bestDepth, bestAxis)) {
                return false;
            }
        }
    }
    depth = bestDepth;
    axis = bestAxis;
    return true;
}

} // namespace LUM
