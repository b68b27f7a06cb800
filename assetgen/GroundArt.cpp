#include "assetgen/GroundArt.hpp"

#include "assetgen/Draw.hpp"
#include "assetgen/Noise.hpp"
#include "assetgen/Palette.hpp"
#include "assetgen/Rng.hpp"
#include "world/AssetFiles.hpp"

#include <cmath>
#include <numbers>

namespace LUM::AssetGen::Ground {

namespace {

int wrap(int v) {
    return ((v % Tile) + Tile) % Tile;
}

// A blade of grass grows up from a hashed root; looking at the three pixels
// below keeps the texture a pure function of the pixel.
int bladeAt(int x, int y) {
    for (int k = 0; k < 4; ++k) {
        const double h = hashUnit(wrap(x), wrap(y + k), 101);
        if (h < 0.055) {
            return k;
        }
    }
    return -1;
}

void decorateGrass(sf::Image& image, int ox, int oy, std::uint64_t seed) {
    Rng rng(seed);
    const sf::IntRect clip(ox, oy, Tile, Tile);
    const sf::Color petals[] = {{246, 244, 236}, {250, 214, 80}, {226, 120, 160}, {170, 150, 240}};
    const int flowers = rng.integer(3, 6);
    for (int i = 0; i < flowers; ++i) {
        const int cx = ox + rng.integer(12, 77);
        const int cy = oy + rng.integer(12, 77);
        const sf::Color petal = petals[rng.integer(0, 3)];
        // A stem and leaf under the head, shadow to the lower right.
        putPixel(image, clip, cx, cy + 2, Palette::grass[1]);
        putPixel(image, clip, cx, cy + 3, Palette::grass[1]);
        putPixel(image, clip, cx + 1, cy + 3, Palette::grass[4]);
        putPixel(image, clip, cx + 2, cy + 1, Palette::grass[0]);
        putPixel(image, clip, cx - 1, cy, petal);
        putPixel(image, clip, cx + 1, cy, shade(petal, 0.8));
        putPixel(image, clip, cx, cy - 1, petal);
        putPixel(image, clip, cx, cy + 1, shade(petal, 0.75));
        putPixel(image, clip, cx, cy, {250, 200, 60});
    }
    if (rng.chance(0.7)) {
        const double cx = ox + rng.integer(18, 70);
        const double cy = oy + rng.integer(18, 70);
        const double r = rng.range(3.5f, 5.5f);
        fillEllipse(image, clip, cx + 1.5, cy + 1.5, r + 0.5, r * 0.7, Palette::grass[0]);
        for (int y = static_cast<int>(cy - r); y <= static_cast<int>(cy + r); ++y) {
            for (int x = static_cast<int>(cx - r); x <= static_cast<int>(cx + r); ++x) {
                const double dx = (x + 0.5 - cx) / r;
                const double dy = (y + 0.5 - cy) / (r * 0.75);
                if (dx * dx + dy * dy <= 1) {
                    const double light = 0.55 - 0.45 * dx - 0.5 * dy;
                    putPixel(image, clip, x, y, Palette::stone.at(light));
                }
            }
        }
    }
    const int tufts = rng.integer(2, 4);
    for (int i = 0; i < tufts; ++i) {
        const int cx = ox + rng.integer(12, 77);
        const int cy = oy + rng.integer(14, 77);
        for (int b = -2; b <= 2; ++b) {
            const int height = 4 - std::abs(b);
            for (int k = 0; k < height + 1; ++k) {
                putPixel(image, clip, cx + b + (k > 2 ? b / 2 : 0), cy - k,
                         b < 0 ? Palette::grass[4] : Palette::grass[2]);
            }
        }
        putPixel(image, clip, cx + 3, cy, Palette::grass[0]);
        putPixel(image, clip, cx + 2, cy + 1, Palette::grass[0]);
    }
}

void decorateBeach(sf::Image& image, int ox, int oy, std::uint64_t seed) {
    Rng rng(seed);
    const sf::IntRect clip(ox, oy, Tile, Tile);
    for (int i = 0; i < 4; ++i) {
        const int cx = ox + rng.integer(12, 76);
        const int cy = oy + rng.integer(12, 76);
        const bool pink = rng.chance(0.5);
        const sf::Color body = pink ? sf::Color{236, 176, 168} : sf::Color{246, 240, 226};
        putPixel(image, clip, cx + 1, cy + 2, Palette::beachSand[1]);
        putPixel(image, clip, cx + 2, cy + 1, Palette::beachSand[1]);
        putPixel(image, clip, cx, cy, body);
        putPixel(image, clip, cx + 1, cy, shade(body, 0.85));
        putPixel(image, clip, cx - 1, cy + 1, body);
        putPixel(image, clip, cx, cy + 1, shade(body, 0.9));
        putPixel(image, clip, cx + 1, cy + 1, shade(body, 0.7));
    }
    for (int i = 0; i < 6; ++i) {
        const int cx = ox + rng.integer(8, 80);
        const int cy = oy + rng.integer(8, 80);
        putPixel(image, clip, cx, cy, Palette::beachSand[0]);
        putPixel(image, clip, cx - 1, cy - 1, Palette::beachSand[4]);
    }
}

} // namespace

sf::Color grass(int x, int y) {
    static const Noise broad(11);
    static const Noise clumps(12);
    x = wrap(x);
    y = wrap(y);
    double t = 0.4 + 0.16 * (broad.fractal(x, y, 45, 2, Tile) - 0.5);
    t += 0.3 * (clumps.fractal(x, y, 11.25, 2, Tile) - 0.5);
    t += (hashUnit(x, y, 7) - 0.5) * 0.16;
    const int blade = bladeAt(x, y);
    if (blade == 0) {
        t -= 0.2;
    } else if (blade > 0) {
        t += 0.14 + 0.06 * blade;
    } else if (bladeAt(x - 1, y) > 0) {
        // The lower right of a blade lies in its own shadow.
        t -= 0.14;
    }
    return Palette::grass.dithered(t, x, y);
}

sf::Color desert(int x, int y) {
    static const Noise warp(21);
    static const Noise grain(22);
    x = wrap(x);
    y = wrap(y);
    const double bend =
        7 * (warp.fractal(x, y, 45, 2, Tile) - 0.5) + 3 * std::sin(x * 2 * std::numbers::pi / 45);
    const double ripple = std::sin((y + bend) * 2 * std::numbers::pi / 15);
    // The light from the top left catches the upper flank of each ripple.
    const double flank = std::cos((y + bend) * 2 * std::numbers::pi / 15);
    double t = 0.55 + 0.08 * ripple - 0.07 * flank + 0.3 * (grain.fractal(x, y, 45, 3, Tile) - 0.5);
    t += (hashUnit(x, y, 23) - 0.5) * 0.1;
    const double pebble = hashUnit(x, y, 24);
    if (pebble < 0.006) {
        t = 0.05;
    } else if (hashUnit(x + 1, y + 1, 24) < 0.006) {
        t = 0.95;
    }
    return Palette::sand.dithered(t, x, y);
}

sf::Color beach(int x, int y) {
    static const Noise broad(31);
    x = wrap(x);
    y = wrap(y);
    double t = 0.55 + 0.25 * (broad.fractal(x, y, 22.5, 3, Tile) - 0.5);
    t += (hashUnit(x, y, 32) - 0.5) * 0.22;
    return Palette::beachSand.dithered(t, x, y);
}

sf::Color deepWater(int x, int y) {
    static const Noise swell(41);
    static const Noise waves(42);
    x = wrap(x);
    y = wrap(y);
    double t = 0.45 + 0.22 * (swell.fractal(x, y, 45, 2, Tile) - 0.5);
    // Contours of a squashed noise make the short curved wavelets.
    const double w = waves.value(x, 2.0 * y, 22.5, Tile);
    if (std::abs(w - 0.5) < 0.018) {
        t += 0.45;
    } else if (std::abs(w - 0.52) < 0.02) {
        t -= 0.15;
    }
    // Flat bands rather than a stipple: water reads calm.
    return Palette::deepWater.at(t);
}

sf::Color shallowWater(int x, int y) {
    static const Noise swell(51);
    static const Noise caustics(52);
    x = wrap(x);
    y = wrap(y);
    double t = 0.5 + 0.2 * (swell.fractal(x, y, 45, 2, Tile) - 0.5);
    const double c = caustics.fractal(x, y, 22.5, 2, Tile);
    if (std::abs(c - 0.5) < 0.011) {
        t += 0.45;
    } else if (std::abs(c - 0.4) < 0.008) {
        t += 0.22;
    }
    return Palette::shallowWater.at(t);
}

std::vector<Picture> paint() {
    std::vector<Picture> pictures;

    Picture grassSheet = makePicture(AssetFiles::grassSheet, 2 * Tile, 2 * Tile, 2, 2);
    for (int y = 0; y < 2 * Tile; ++y) {
        for (int x = 0; x < 2 * Tile; ++x) {
            grassSheet.image.setPixel(x, y, grass(x, y));
        }
    }
    decorateGrass(grassSheet.image, 0, 0, 1001);
    decorateGrass(grassSheet.image, Tile, 0, 1002);
    decorateGrass(grassSheet.image, 0, Tile, 1003);
    pictures.push_back(std::move(grassSheet));

    Picture desertSheet = makePicture(AssetFiles::desertSheet, Tile, Tile);
    for (int y = 0; y < Tile; ++y) {
        for (int x = 0; x < Tile; ++x) {
            desertSheet.image.setPixel(x, y, desert(x, y));
        }
    }
    pictures.push_back(std::move(desertSheet));

    Picture beachSheet = makePicture(AssetFiles::beachSheet, Tile, 2 * Tile, 1, 2);
    for (int y = 0; y < 2 * Tile; ++y) {
        for (int x = 0; x < Tile; ++x) {
            beachSheet.image.setPixel(x, y, beach(x, y));
        }
    }
    decorateBeach(beachSheet.image, 0, 0, 2001);
    pictures.push_back(std::move(beachSheet));
    return pictures;
}

} // namespace LUM::AssetGen::Ground
