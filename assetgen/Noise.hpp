#pragma once
// Value noise that can wrap: with a period, the texture repeats exactly every
// `period` pixels, which is what lets a 90-pixel ground tile sit beside itself
// without a seam.

#include <cstdint>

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

} // namespace LUM::AssetGen
