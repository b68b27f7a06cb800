/*
 * Turns a seed into texture values in two ways. Noise hashes the corners of a grid and blends
 * between them on demand, keeping nothing but its seed, so pixels can be asked for in any order.
 * TileNoise works up front: its constructor sums random cosine waves into a table, and a later
 * call is only a wrapped lookup.
 */
#include "assetgen/Noise.hpp"

#include "assetgen/Rng.hpp"

#include <cmath>
#include <numbers>

namespace LUM::AssetGen {

double Noise::lattice(int x, int y, int wrap) const {
    if (wrap > 0) {
        // The second modulo is for negative coordinates, because % keeps the sign: with wrap 6, -1
        // gives -1, then 5, the last column.
        x = ((x % wrap) + wrap) % wrap;
        y = ((y % wrap) + wrap) % wrap;
    }
    return hashUnit(x, y, seed);
}

double Noise::value(double x, double y, double cell, int period) const {
    // The wrap is counted in lattice cells, not pixels: period 90 with cell 15 wraps after 6.
    const int wrap = period > 0 ? static_cast<int>(std::lround(period / cell)) : 0;
    const double fx = x / cell;
    const double fy = y / cell;
    const int ix = static_cast<int>(std::floor(fx));
    const int iy = static_cast<int>(std::floor(fy));
    double tx = fx - ix;
    double ty = fy - iy;
    // Smoothstep flattens the blend at both ends, so no crease shows along the lattice lines.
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
    // Octaves stop once the cell is under one pixel. Dividing by the weight really used keeps the
    // result in [0, 1] when that happens early.
    for (int i = 0; i < octaves && cell >= 1; ++i) {
        sum += value(x + i * 17.0, y + i * 31.0, cell, period) * weight;
        total += weight;
        weight *= 0.5;
        cell *= 0.5;
    }
    return total > 0 ? sum / total : 0.5;
}

TileNoise::TileNoise(std::uint64_t seed, int period, int fewest, int most)
    : period(period), values(static_cast<std::size_t>(period * period), 0.0) {
    Rng rng(seed);
    struct Wave {
        int kx, ky;
        double amplitude, phase;
    };
    // Half the plane of wave vectors: (kx, ky) and (-kx, -ky) are one wave.
    std::vector<Wave> waves;
    for (int ky = 0; ky <= most; ++ky) {
        for (int kx = -most; kx <= most; ++kx) {
            const double k = std::hypot(kx, ky);
            if ((ky == 0 && kx <= 0) || k < fewest || k > most) {
                continue;
            }
            // Skipped vectors draw no random numbers, so changing the limits or the loop order
            // changes every later wave.
            waves.push_back({kx, ky, rng.range(0.3f, 1.0f) / k, rng.uniform() * 2 * std::numbers::pi});
        }
    }
    const double step = 2 * std::numbers::pi / period;
    for (int y = 0; y < period; ++y) {
        for (int x = 0; x < period; ++x) {
            double sum = 0;
            for (const Wave& w : waves) {
                sum += w.amplitude * std::cos((w.kx * x + w.ky * y) * step + w.phase);
            }
            values[static_cast<std::size_t>(x + y * period)] = sum;
        }
    }
    double mean = 0;
    for (const double v : values) {
        mean += v;
    }
    mean /= static_cast<double>(values.size());
    double spread = 0;
    for (const double v : values) {
        spread += (v - mean) * (v - mean);
    }
    spread = std::sqrt(spread / static_cast<double>(values.size()));
    for (double& v : values) {
        // With no waves in the band the table is flat, and it stays at 0 instead of dividing by
        // zero.
        v = spread > 0 ? (v - mean) / spread : 0;
    }
}

double TileNoise::operator()(int x, int y) const {
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    return values[static_cast<std::size_t>(x + y * period)];
}

} // namespace LUM::AssetGen
