/*
 * Computes the outline and its edge normals once, at construction, so that later point and axis
 * lookups are bounds-checked array reads, while projection uses only centre and radius.
 */
#include "world/CircleCollisionShape.hpp"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

namespace LUM {

CircleCollisionShape::CircleCollisionShape(float radius) : radius(radius) {
    // Point 0 straight up (y grows downwards), then clockwise on screen.
    for (unsigned i = 0; i < outlinePoints; ++i) {
        // Point 6 gets an angle of about 0 and so lies at (radius, 0).
        const float theta =
            static_cast<float>(2 * i) * 3.14159f / static_cast<float>(outlinePoints) - 1.570795f;
        points[i] = {radius * std::cos(theta), radius * std::sin(theta)};
    }
    // Needs every point filled first; the qualified call derives each normal from getPoint instead
    // of reading the unfilled axes.
    for (unsigned i = 0; i < outlinePoints; ++i) {
        axes[i] = CollisionShape::getAxis(i);
    }
}

Projection CircleCollisionShape::project(const Vesk::Math::Vector2& position,
                                         const Vesk::Math::Vector2& axis) const {
    // Exact only for a unit axis: a centre at 5 along it with radius 2 gives 3 to 7.
    float low = (position - axis * radius).dot(axis);
    float high = (position + axis * radius).dot(axis);
    if (high < low) {
        std::swap(low, high);
    }
    return {low, high};
}

Vesk::Math::Vector2 CircleCollisionShape::getPoint(unsigned index) const {
    if (index >= outlinePoints) {
        throw std::out_of_range("CircleCollisionShape::getPoint - no point " + std::to_string(index));
    }
    return points[index];
}

Vesk::Math::Vector2 CircleCollisionShape::getAxis(unsigned index) const {
    if (index >= outlinePoints) {
        throw std::out_of_range("CircleCollisionShape::getAxis - no axis " + std::to_string(index));
    }
    return axes[index];
}

} // namespace LUM
