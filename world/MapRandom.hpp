#pragma once
// The random numbers the map is planted with: the C library's random() of glibc, from its default seed
// 1, written out so that every client and the server draw exactly the same sequence on any system and
// without touching the process's own rand() state. The first map-loading clients drew their trees
// from the unseeded rand() of glibc, so the same sequence keeps their tree numbers.

#include <array>
#include <cstdint>

namespace LUM {

class MapRandom final {
public:
    // Every value from 0 to 2^31 - 1, as random() gives them.
    explicit MapRandom(std::uint32_t seed = 1);

    [[nodiscard]] int next();

private:
    // The additive feedback generator r[i] = r[i - 31] + r[i - 3] of degree 31.
    std::array<std::uint32_t, 31> state{};
    std::size_t front = 3;
    std::size_t rear = 0;
};

} // namespace LUM
