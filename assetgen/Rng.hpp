#pragma once
// Deterministic random numbers for the generator: the same seed gives the same
// sequence on every machine and every run (std::rand would not), so the
// generated files come out byte-identical.

#include <cstdint>

namespace LUM::AssetGen {

class Rng final {
public:
    explicit Rng(std::uint64_t seed) : state(seed) {}

    // splitmix64: tiny, fast and well mixed, which is all a picture needs.
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    float range(float low, float high) { return low + static_cast<float>(uniform()) * (high - low); }
    // Uniform integer, both bounds included.
    int integer(int low, int high) {
        return low + static_cast<int>(next() % static_cast<std::uint64_t>(high - low + 1));
    }
    bool chance(double probability) { return uniform() < probability; }

private:
    std::uint64_t state;
};

// A stateless hash of a lattice point, for textures that must not depend on
// the order in which pixels are painted.
inline std::uint32_t hash2(int x, int y, std::uint32_t seed) {
    std::uint32_t h = seed * 0x27d4eb2dU;
    h ^= static_cast<std::uint32_t>(x) * 0x85ebca6bU;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<std::uint32_t>(y) * 0xc2b2ae35U;
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}

inline double hashUnit(int x, int y, std::uint32_t seed) {
    return static_cast<double>(hash2(x, y, seed) >> 8) * (1.0 / 16777216.0);
}

} // namespace LUM::AssetGen
