#include "assetgen/Noise.hpp"

#include "assetgen/Rng.hpp"

#include <cmath>

namespace LUM::AssetGen {

double Noise::lattice(int x, int y, int wrap) const {
    if (wrap > 0) {
        x = ((x % wrap) + wrap) % wrap;
        y = ((y % wrap) + wrap) % wrap;
    }
    return hashUnit(x, y, seed);
}

double Noise::value(double x, double y, double cell, int period) const {
    const int wrap = period > 0 ? static_cast<int>(std::lround(period / cell)) : 0;
    const double fx = x / cell;
    const double fy = y / cell;
    const int ix = static_cast<int>(std::floor(fx));
    const int iy = static_cast<int>(std::floor(fy));
    double tx = fx - ix;
    double ty = fy - iy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double a = lattice(ix, iy, wrap);
    const double b = lattice(ix + 1, iy, wrap);
    const double c = lattice(ix, iy + 1, wrap);
    const double d = lattice(ix + 1, iy + 1, wrap);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

double Noise::fractal(double x, double y, double cell, int octaves, int period) const {
    double sum = 0;
    double weight = 1;
    double total = 0;
    for (int i = 0; i < octaves && cell >= 1; ++i) {
        sum += value(x + i * 17.0, y + i * 31.0, cell, period) * weight;
        total += weight;
        weight *= 0.5;
        cell *= 0.5;
    }
    return total > 0 ? sum / total : 0.5;
}

} // namespace LUM::AssetGen
