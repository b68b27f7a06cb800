#pragma once
// A convex polygon given by its outline points in order; and the chamfered rectangle ("octagon") that
// characters, trees and snakes stand on.

#include "engine/Vector2.hpp"
#include "world/CollisionShape.hpp"

#include <vector>

namespace LUM {

class PolygonCollisionShape final : public CollisionShape {
public:
    explicit PolygonCollisionShape(std::vector<Vesk::Math::Vector2> points);

    // The same span as the default, without a virtual call per point: bodies are projected every frame.
    [[nodiscard]] Projection project(const Vesk::Math::Vector2& position,
                                     const Vesk::Math::Vector2& axis) const override;
    [[nodiscard]] unsigned getPointCount() const override { return static_cast<unsigned>(points.size()); }
    // An index past the end throws std::out_of_range.
    [[nodiscard]] Vesk::Math::Vector2 getPoint(unsigned index) const override;
    [[nodiscard]] Vesk::Math::Vector2 getAxis(unsigned index) const override;
    // The largest distance of a point from the origin, 0 without points.
    [[nodiscard]] float getRadius() const override { return radius; }

private:
    std::vector<Vesk::Math::Vector2> points;
    // The edge normals, worked out once because bodies are tested every frame.
    std::vector<Vesk::Math::Vector2> axes;
    float radius;
};

// A size.x by size.y rectangle centred on the origin with each corner cut off by bevel along both sides.
// The caller owns the result (normally handing it straight to Physical::setShape).
[[nodiscard]] PolygonCollisionShape* createOctagonShape(const Vesk::Math::Vector2& size, float bevel);

} // namespace LUM
