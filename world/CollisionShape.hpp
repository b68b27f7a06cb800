#pragma once
// A convex outline described around its own origin; the position is passed in whenever it is tested.
// collide() is the separating-axis test between two placed shapes, which also yields the smallest push.

#include "engine/Vector2.hpp"
#include "world/Projection.hpp"

namespace LUM {

class CollisionShape {
public:
    CollisionShape() = default;
    virtual ~CollisionShape();
    CollisionShape(const CollisionShape&) = delete;
    CollisionShape& operator=(const CollisionShape&) = delete;

    // The shape placed at position, projected on a unit axis. The default spans the outline points.
    [[nodiscard]] virtual Projection project(const Vesk::Math::Vector2& position,
                                             const Vesk::Math::Vector2& axis) const;
    [[nodiscard]] virtual unsigned getPointCount() const = 0;
    // Outline point relative to the origin.
    [[nodiscard]] virtual Vesk::Math::Vector2 getPoint(unsigned index) const = 0;
    // The default is one axis per edge.
    [[nodiscard]] virtual unsigned getAxisCount() const;
    // The default is the unit normal of the edge from point index to the next one.
    [[nodiscard]] virtual Vesk::Math::Vector2 getAxis(unsigned index) const;
    // Radius of a circle about the origin that encloses the shape.
    [[nodiscard]] virtual float getRadius() const = 0;
};

// True when the shapes overlap or touch. Then axis is a unit vector and depth >= 0 such that moving shape A
// by axis * depth separates it from B down to touching. depth and axis are left as they were when the
// shapes are apart. Allocates nothing.
bool collide(const CollisionShape* a, const CollisionShape* b, const Vesk::Math::Vector2& positionA,
             const Vesk::Math::Vector2& positionB, float& depth, Vesk::Math::Vector2& axis);

} // namespace LUM
