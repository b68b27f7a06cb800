#pragma once
// The extent of a shape along one axis (min <= max), with the interval tests the separating-axis test uses.

namespace LUM {

struct Projection {
    float min = 0.0f;
    float max = 0.0f;

    // Touching extents overlap, so bodies that merely touch still count as colliding (depth 0).
    [[nodiscard]] constexpr bool overlaps(const Projection& other) const {
        return min < other.min ? other.min <= max : min <= other.max;
    }
    [[nodiscard]] constexpr float getOverlap(const Projection& other) const {
        return min < other.min ? max - other.min : other.max - min;
    }
    // True when other lies wholly inside this extent (ends included).
    [[nodiscard]] constexpr bool contains(const Projection& other) const {
        return other.min >= min && max >= other.max;
    }
};

} // namespace LUM
