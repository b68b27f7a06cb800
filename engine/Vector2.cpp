/*
 * Vector operations that need a square root or trigonometry; setLength scales the result of
 * getNormalized, so one zero test serves both.
 */
#include "engine/Vector2.hpp"

#include <cmath>

namespace Vesk::Math {

float Vector2::getLength() const {
    return std::sqrt(getLengthSquared());
}

void Vector2::setLength(float length) {
    *this = getNormalized() * length;
}

Vector2 Vector2::getNormalized() const {
    const float length = getLength();
    // Dividing by a zero length would make both components NaN.
    return length == 0.0f ? Vector2{} : *this / length;
}

Vector2 Vector2::getRotated(float radians) const {
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    // (1, 0) turned by pi/2 becomes about (0, 1).
    return {x * c - y * s, x * s + y * c};
}

float Vector2::getAngle() const {
    return std::atan2(y, x);
}

float Vector2::distance(const Vector2& o) const {
    return std::sqrt(distanceSquared(o));
}

} // namespace Vesk::Math
