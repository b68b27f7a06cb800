#include "world/PolygonCollisionShape.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace LUM {

PolygonCollisionShape::PolygonCollisionShape(std::vector<Vesk::Math::Vector2> points)
    : points(std::move(points)), radius(0.0f) {
    for (const auto& p : this->points) {
        radius = std::max(radius, p.getLength());
    }
    axes.reserve(this->points.size());
    for (unsigned i = 0; i < this->points.size(); ++i) {
        axes.push_back(CollisionShape::getAxis(i));
    }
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
