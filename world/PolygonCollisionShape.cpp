/*
 * Keeps a convex outline with its radius and edge normals, all worked out in the constructor and
 * never changed later, so the calls made each frame only read them. The projection walks the
 * stored points directly and falls back to the base class for an empty outline. A free function
 * builds the bevelled rectangle as eight such points.
 */
#include "world/PolygonCollisionShape.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace LUM {

PolygonCollisionShape::PolygonCollisionShape(std::vector<Vesk::Math::Vector2> points)
    : points(std::move(points)), radius(0.0f) {
    // The parameter of the same name has been moved from by now, so this-> is needed to reach the
    // filled member.
    for (const auto& p : this->points) {
        radius = std::max(radius, p.getLength());
    }
    axes.reserve(this->points.size());
    for (unsigned i = 0; i < this->points.size(); ++i) {
        // The qualified call matters: this class's own getAxis reads axes, which has no entry i
        // yet, and would throw.
        axes.push_back(CollisionShape::getAxis(i));
    }
}

Projection PolygonCollisionShape::project(const Vesk::Math::Vector2& position,
                                          const Vesk::Math::Vector2& axis) const {
    if (points.empty()) {
        return CollisionShape::project(position, axis);
    }
    // Starting from a real point instead of zero keeps the span right for a body far from the
    // origin.
    float low = (position + points[0]).dot(axis);
    float high = low;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const float p = (position + points[i]).dot(axis);
        low = std::min(low, p);
        high = std::max(high, p);
    }
    return {low, high};
}

Vesk::Math::Vector2 PolygonCollisionShape::getPoint(unsigned index) const {
    if (index >= points.size()) {
        throw std::out_of_range("PolygonCollisionShape::getPoint - no point " + std::to_string(index) +
                                " of " + std::to_string(points.size()));
    }
    return points[index];
}

Vesk::Math::Vector2 PolygonCollisionShape::getAxis(unsigned index) const {
    if (index >= axes.size()) {
        throw std::out_of_range("PolygonCollisionShape::getAxis - no axis " + std::to_string(index) + " of " +
                                std::to_string(axes.size()));
    }
    return axes[index];
}

// Size 4 x 2 with bevel 0.5 starts (-1.5, -1), (1.5, -1), (2, -0.5). The bevel must stay below
// half the shorter side, or neighbouring points swap places and the outline crosses itself.
PolygonCollisionShape* createOctagonShape(const Vesk::Math::Vector2& size, float bevel) {
    const float hx = size.x / 2;
    const float hy = size.y / 2;
    return new PolygonCollisionShape({{bevel - hx, -hy},
                                      {hx - bevel, -hy},
                                      {hx, bevel - hy},
                                      {hx, hy - bevel},
                                      {hx - bevel, hy},
                                      {bevel - hx, hy},
                                      {-hx, hy - bevel},
                                      {-hx, bevel - hy}});
}

} // namespace LUM
