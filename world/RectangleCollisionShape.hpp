#pragma once
// An axis-aligned rectangle centred on its origin; only the two world axes need testing.

#include "engine/Vector2.hpp"
#include "world/CollisionShape.hpp"

#include <array>

namespace LUM {

class RectangleCollisionShape final : public CollisionShape {
public:
    explicit RectangleCollisionShape(const Vesk::Math::Vector2& size);
    RectangleCollisionShape(float width, float height);

    [[nodiscard]] unsigned getPointCount() const override { return 4; }
    // Corners from the top left, clockwise on screen; an index past 3 throws std::out_of_range.
    [[nodiscard]] Vesk::Math::Vector2 getPoint(unsigned index) const override;
    [[nodiscard]] unsigned getAxisCount() const override { return 2; }
    // (1, 0) for index 0, (0, 1) for any other.
    [[nodiscard]] Vesk::Math::Vector2 getAxis(unsigned index) const override;
    [[nodiscard]] float getRadius() const override { return radius; }
    [[nodiscard]] Vesk::Math::Vector2 getSize() const { return size; }

private:
    Vesk::Math::Vector2 size;
    std::array<Vesk::Math::Vector2, 4> corners;
    float radius;
};

} // namespace LUM
