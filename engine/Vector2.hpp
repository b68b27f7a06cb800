#pragma once
// A float 2-vector with the arithmetic the game uses; converts to and from sf::Vector2f implicitly.

#include <SFML/System/Vector2.hpp>

namespace Vesk::Math {

class Vector2 final {
public:
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float x, float y) : x(x), y(y) {}
    Vector2(const sf::Vector2f& v) : x(v.x), y(v.y) {} // NOLINT: implicit by design
    operator sf::Vector2f() const { return {x, y}; }   // NOLINT: implicit by design

    constexpr Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vector2& operator+=(const Vector2& o) { return *this = *this + o; }
    constexpr Vector2& operator-=(const Vector2& o) { return *this = *this - o; }
    constexpr Vector2& operator*=(float s) { return *this = *this * s; }
    constexpr Vector2& operator/=(float s) { return *this = *this / s; }
    constexpr bool operator==(const Vector2& o) const = default;

    [[nodiscard]] float getLength() const;
    [[nodiscard]] constexpr float getLengthSquared() const { return x * x + y * y; }
    // The zero vector stays zero.
    void setLength(float length);
    // The zero vector stays zero.
    [[nodiscard]] Vector2 getNormalized() const;
    // Rotated a quarter turn: (-y, x).
    [[nodiscard]] constexpr Vector2 getPerpendicular() const { return {-y, x}; }
    [[nodiscard]] Vector2 getRotated(float radians) const;
    // atan2(y, x) in radians.
    [[nodiscard]] float getAngle() const;
    [[nodiscard]] float distance(const Vector2& o) const;
    [[nodiscard]] constexpr float distanceSquared(const Vector2& o) const {
        return (*this - o).getLengthSquared();
    }
    [[nodiscard]] constexpr float dot(const Vector2& o) const { return x * o.x + y * o.y; }
};

constexpr Vector2 operator*(float s, const Vector2& v) {
    return v * s;
}

} // namespace Vesk::Math
