#pragma once
// A circle about its origin. Its outline is a 24-gon starting straight up, used for the axes against
// polygons; its projection is exact. Two circles are tested on the line between their centres alone.

#include "engine/Vector2.hpp"
#include "world/CollisionShape.hpp"

#include <array>

namespace LUM {

class CircleCollisionShape final : public CollisionShape {
public:
    static constexpr unsigned outlinePoints = 24;

    explicit CircleCollisionShape(float radius);

    [[nodiscard]] Projection project(const Vesk::Math::Vector2& position,
                                     const Vesk::Math::Vector2& axis) const override;
    [[nodiscard]] unsigned getPointCount() const override { return outlinePoints; }
    // An index past the outline throws std::out_of_range.
    [[nodiscard]] Vesk::Math::Vector2 getPoint(unsigned index) const override;
    [[nodiscard]] Vesk::Math::Vector2 getAxis(unsigned index) const override;
    [[nodiscard]] float getRadius() const override { return radius; }

private:
    float radius;
    // The outline and its edge normals never change, and bodies are tested every frame.
    std::array<Vesk::Math::Vector2, outlinePoints> points;
    std::array<Vesk::Math::Vector2, outlinePoints> axes;
};

} // namespace LUM
