#pragma once
// Angle conversions and the game's integer dice, drawn from std::rand() so that srand() seeding decides
// every draw (clients seeded alike plant alike).

namespace Vesk::Math {

inline constexpr float pi = 3.14159265358979323846f;

[[nodiscard]] constexpr float degToRad(float degrees) {
    return degrees * pi / 180.0f;
}
[[nodiscard]] constexpr float radToDeg(float radians) {
    return radians * 180.0f / pi;
}
// A number from a to b, both included; the bounds may come in either order. One std::rand() per call.
[[nodiscard]] int randomint(int a, int b);

} // namespace Vesk::Math
