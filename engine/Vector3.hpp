#pragma once
// A float 3-vector (x, y on the ground, z the height); converts to Vector2 and sf::Vector2f by dropping z.

#include "engine/Vector2.hpp"

#include <SFML/System/Vector2.hpp>
#include <SFML/System/Vector3.hpp>

namespace Vesk::Math {

class Vector3 final {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x, float y, float z) : x(x), y(y), z(z) {}
    constexpr Vector3(const Vector2& v, float z) : x(v.x), y(v.y), z(z) {}
    Vector3(const sf::Vector3f& v) : x(v.x), y(v.y), z(v.z) {} // NOLINT: implicit by design
    operator sf::Vector3f() const { return {x, y, z}; }        // NOLINT: implicit by design
    constexpr operator Vector2() const { return {x, y}; }      // NOLINT: drops z by design
    operator sf::Vector2f() const { return {x, y}; }           // NOLINT: drops z by design

    constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vector3& operator+=(const Vector3& o) { return *this = *this + o; }
    constexpr Vector3& operator-=(const Vector3& o) { return *this = *this - o; }
    constexpr Vector3& operator*=(float s) { return *this = *this * s; }
    constexpr Vector3& operator/=(float s) { return *this = *this / s; }
    constexpr bool operator==(const Vector3& o) const = default;

    [[nodiscard]] float getLength() const;
    [[nodiscard]] constexpr float getLengthSquared() const { return x * x + y * y + z * z; }
    // The zero vector stays zero.
    void setLength(float length);
    // The zero vector stays zero.
    [[nodiscard]] Vector3 getNormalized() const;
    // The ground part turned a quarter; z kept.
    [[nodiscard]] constexpr Vector3 getPerpendicular() const { return {-y, x, z}; }
    // Turned about the z axis; z kept.
    [[nodiscard]] Vector3 getRotated(float radians) const;
    // atan2(y, x) in radians, the heading on the ground.
    [[nodiscard]] float getAngle() const;
    [[nodiscard]] float distance(const Vector3& o) const;
    [[nodiscard]] constexpr float distanceSquared(const Vector3& o) const {
        return (*this - o).getLengthSquared();
    }
    [[nodiscard]] constexpr float dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
};

constexpr Vector3 operator*(float s, const Vector3& v) {
    return v * s;
}

} // namespace Vesk::Math
