/*
 * Fixes the four corners and the radius at construction, so that later queries are plain lookups.
 */
#include "world/RectangleCollisionShape.hpp"

#include <stdexcept>
#include <string>

namespace LUM {

// The radius is half the diagonal, the distance to any corner: 6 x 8 gives corners at (±3, ±4) and
// radius 5.
RectangleCollisionShape::RectangleCollisionShape(const Vesk::Math::Vector2& size)
    : size(size), corners{{{-size.x / 2, -size.y / 2},
                           {size.x / 2, -size.y / 2},
                           {size.x / 2, size.y / 2},
                           {-size.x / 2, size.y / 2}}},
      radius(size.getLength() * 0.5f) {}

RectangleCollisionShape::RectangleCollisionShape(float width, float height)
    : RectangleCollisionShape(Vesk::Math::Vector2{width, height}) {}

Vesk::Math::Vector2 RectangleCollisionShape::getPoint(unsigned index) const {
    if (index >= corners.size()) {
        throw std::out_of_range("RectangleCollisionShape::getPoint - no corner " + std::to_string(index));
    }
    return corners[index];
}

// Opposite sides are parallel, so two axes cover all four; unlike getPoint, no index is refused.
Vesk::Math::Vector2 RectangleCollisionShape::getAxis(unsigned index) const {
    return index == 0 ? Vesk::Math::Vector2{1.0f, 0.0f} : Vesk::Math::Vector2{0.0f, 1.0f};
}

} // namespace LUM
