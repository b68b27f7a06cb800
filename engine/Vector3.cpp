/*
 * Length and distance include z, while rotation and angle work on x and y alone, rotation through
 * Vector2.
 */
#include "engine/Vector3.hpp"

#include <cmath>

namespace Vesk::Math {

float Vector3::getLength() const {
    return std::sqrt(getLengthSquared());
}

void Vector3::setLength(float length) {
    *this = getNormalized() * length;
}

Vector3 Vector3::getNormalized() const {
    const float length = getLength();
    return length == 0.0f ? Vector3{} : *this / length;
}

Vector3 Vector3::getRotated(float radians) const {
    return {Vector2{x, y}.getRotated(radians), z};
}

float Vector3::getAngle() const {
    // A purely vertical vector yields 0, from atan2(0, 0).
    return std::atan2(y, x);
}

float Vector3::distance(const Vector3& o) const {
    return std::sqrt(distanceSquared(o));
}

} // namespace Vesk::Math
