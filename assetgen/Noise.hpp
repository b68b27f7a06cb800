#pragma once
// Value noise that can wrap: with a period, the texture repeats exactly every
// `period` pixels, which is what lets a 90-pixel ground tile sit beside itself
// without a seam.

#include <cstdint>
#include <vector>

namespace LUM::AssetGen {

class Noise final {
public:
    explicit Noise(std::uint32_t seed) : seed(seed) {}

    // Smooth noise in [0, 1] on a lattice of `cell` pixels; period 0 never wraps,
    // otherwise period must be a multiple of cell.
    [[nodiscard]] double value(double x, double y, double cell, int period = 0) const;
    // Several octaves, each half the cell and half the weight; normalised to [0, 1].
    [[nodiscard]] double fractal(double x, double y, double cell, int octaves, int period = 0) const;

private:
    [[nodiscard]] double lattice(int x, int y, int wrap) const;

    std::uint32_t seed;
};

// Noise that repeats every `period` pixels and holds only the detail between
// two sizes: waves of `fewest` to `most` whole cycles across the period, in
// random directions and phases. Nothing broader than a period / fewest blob
// ever shows, so a tile of it laid edge to edge makes no larger pattern.
// The values are worked out once, standardised to mean 0 and spread 1.
class TileNoise final {
public:
    TileNoise(std::uint64_t seed, int period, int fewest, int most);

    [[nodiscard]] double operator()(int x, int y) const;

private:
    int period;
    std::vector<double> values;
};

} // namespace LUM::AssetGen
