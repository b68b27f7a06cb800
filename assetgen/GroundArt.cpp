#include "assetgen/GroundArt.hpp"

#include "assetgen/Draw.hpp"
#include "assetgen/Noise.hpp"
#include "assetgen/Palette.hpp"
#include "assetgen/Rng.hpp"
#include "world/AssetFiles.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace LUM::AssetGen::Ground {

namespace {

int wrap(int v) {
    return ((v % Tile) + Tile) % Tile;
}

// Shade t of the ramp with a dither that repeats with the tile: the ordered
// 4 x 4 dither does not fit 90 pixels a whole number of times and would
// break off at every tile edge, so the threshold is a hash of the pixel.
sf::Color speckled(const Ramp& ramp, double t, int x, int y) {
    const auto last = static_cast<double>(ramp.size() - 1);
    const double position = std::clamp(t, 0.0, 1.0) * last;
    auto index = static_cast<std::size_t>(std::floor(position));
    if (position - static_cast<double>(index) > hashUnit(wrap(x), wrap(y), 97)) {
        ++index;
    }
    return ramp[std::min(index, ramp.size() - 1)];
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

// Where the grass variants' flowers, stones and tufts go. All three
// decorated variants draw from one scatter, so no two of them put a detail
// at the same spot: whichever variants the world lays side by side, their
// details never stand in rows or columns.
struct Spot {
    int x;
    int y;
};

std::vector<std::vector<Spot>> scatter(int variants, int perVariant, std::uint64_t seed) {
    Rng rng(seed);
    std::vector<std::vector<Spot>> spots(static_cast<std::size_t>(variants));
    std::vector<Spot> taken;
    for (int tries = 0; tries < 4000; ++tries) {
        const auto variant = static_cast<std::size_t>(static_cast<int>(taken.size()) % variants);
        if (spots[variant].size() >= static_cast<std::size_t>(perVariant)) {
            break;
        }
        // Inside the frame, clear of its edges, so nothing is cut off where
        // the next tile begins.
        const Spot spot{rng.integer(12, 77), rng.integer(14, 77)};
        const bool crowded = std::any_of(taken.begin(), taken.end(), [&spot](const Spot& other) {
            return std::abs(other.x - spot.x) < 13 && std::abs(other.y - spot.y) < 13;
        });
        if (!crowded) {
            taken.push_back(spot);
            spots[variant].push_back(spot);
        }
    }
    return spots;
}

void flower(sf::Image& image, const sf::IntRect& clip, int cx, int cy, sf::Color petal) {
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

void stone(sf::Image& image, const sf::IntRect& clip, double cx, double cy, double r) {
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

void tuft(sf::Image& image, const sf::IntRect& clip, int cx, int cy) {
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

// A few flowers, now and then a stone, and tufts, on the spots given.
void decorateGrass(sf::Image& image, int ox, int oy, const std::vector<Spot>& spots, std::uint64_t seed) {
    Rng rng(seed);
    const sf::IntRect clip(ox, oy, Tile, Tile);
    const sf::Color petals[] = {{246, 244, 236}, {250, 214, 80}, {226, 120, 160}, {170, 150, 240}};
    for (std::size_t i = 0; i < spots.size(); ++i) {
        const int x = ox + spots[i].x;
        const int y = oy + spots[i].y;
        if (i == 0 && rng.chance(0.7)) {
            stone(image, clip, x, y, rng.range(3.5f, 5.5f));
        } else if (i % 3 == 2) {
            tuft(image, clip, x, y);
        } else {
            flower(image, clip, x, y, petals[rng.integer(0, 3)]);
        }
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

namespace {

// The shade of the grass before its broad light and dark are evened out.
double grassShade(int x, int y) {
    // Only fine clumps, six to sixteen across the tile: a broader light or
    // dark patch would repeat with every tile and draw the grid on the meadow.
    static const TileNoise clumps(12, Tile, 6, 16);
    double t = 0.42 + 0.07 * clumps(x, y);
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
    return t;
}

// The mean over a (2r + 1)-pixel box round every pixel of a tile that joins
// itself, across and then down.
std::vector<double> tileBoxMean(const std::vector<double>& field, int r) {
    std::vector<double> across(field.size());
    std::vector<double> out(field.size());
    const double n = 2.0 * r + 1.0;
    for (int y = 0; y < Tile; ++y) {
        for (int x = 0; x < Tile; ++x) {
            double sum = 0;
            for (int k = -r; k <= r; ++k) {
                sum += field[static_cast<std::size_t>(wrap(x + k) + y * Tile)];
            }
            across[static_cast<std::size_t>(x + y * Tile)] = sum / n;
        }
    }
    for (int y = 0; y < Tile; ++y) {
        for (int x = 0; x < Tile; ++x) {
            double sum = 0;
            for (int k = -r; k <= r; ++k) {
                sum += across[static_cast<std::size_t>(x + wrap(y + k) * Tile)];
            }
            out[static_cast<std::size_t>(x + y * Tile)] = sum / n;
        }
    }
    return out;
}

// Every tile of a meadow is the same grass, so even the faint light and dark
// that its fine blades and speckles leave when seen at a squint repeat with
// the tiles and show their spacing. That broad part is taken out of the
// shade: what is left is the same fine detail, no noisier, on an even ground.
const std::vector<double>& grassEvening() {
    static const std::vector<double> evening = [] {
        const auto light = [](sf::Color c) {
            return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
        };
        // How much lighter the grass gets per unit of shade, from the darkest to the lightest of its ramp.
        const double slope = light(Palette::grass[Palette::grass.size() - 1]) - light(Palette::grass[0]);
        std::vector<double> taken(static_cast<std::size_t>(Tile * Tile), 0.0);
        std::vector<double> seen(taken.size());
        // The shade is dithered onto a few colours, so the evening is found by looking at the colours the
        // grass comes out in, a few times over, each time taking out what is left.
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = 0; y < Tile; ++y) {
                for (int x = 0; x < Tile; ++x) {
                    const auto i = static_cast<std::size_t>(x + y * Tile);
                    seen[i] = light(speckled(Palette::grass, grassShade(x, y) - taken[i], x, y));
                }
            }
            // The squint: twice over a 15-pixel box, as the eye sees a tile from afar.
            const std::vector<double> broad = tileBoxMean(tileBoxMean(seen, 7), 7);
            double mean = 0;
            for (const double v : broad) {
                mean += v;
            }
            mean /= static_cast<double>(broad.size());
            for (std::size_t i = 0; i < taken.size(); ++i) {
                taken[i] += (broad[i] - mean) / slope;
            }
        }
        return taken;
    }();
    return evening;
}

} // namespace

sf::Color grass(int x, int y) {
    x = wrap(x);
    y = wrap(y);
    const double t = grassShade(x, y) - grassEvening()[static_cast<std::size_t>(x + y * Tile)];
    return speckled(Palette::grass, t, x, y);
}

sf::Color desert(int x, int y) {
    static const TileNoise warp(21, Tile, 4, 8);
    static const TileNoise grain(22, Tile, 6, 18);
    x = wrap(x);
    y = wrap(y);
    // Ripples run on a slant, two crests across a tile for every six down,
    // so that they continue into the next tile and never line up with the
    // tile edges; a fine warp keeps them from looking ruled.
    const double along = y + x / 3.0 + 0.9 * warp(x, y);
    const double ripple = std::sin(along * 2 * std::numbers::pi / 15);
    // The light from the top left catches the upper flank of each ripple.
    const double flank = std::cos(along * 2 * std::numbers::pi / 15);
    double t = 0.55 + 0.07 * ripple - 0.06 * flank + 0.05 * grain(x, y);
    t += (hashUnit(x, y, 23) - 0.5) * 0.12;
    if (hashUnit(x, y, 24) < 0.006) {
        t = 0.05;
    } else if (hashUnit(wrap(x + 1), wrap(y + 1), 24) < 0.006) {
        t = 0.95;
    }
    return speckled(Palette::sand, t, x, y);
}

sf::Color beach(int x, int y) {
    static const TileNoise grain(31, Tile, 6, 18);
    x = wrap(x);
    y = wrap(y);
    double t = 0.55 + 0.05 * grain(x, y);
    t += (hashUnit(x, y, 32) - 0.5) * 0.22;
    return speckled(Palette::beachSand, t, x, y);
}

sf::Color deepWater(int x, int y) {
    static const TileNoise swell(41, Tile, 6, 14);
    static const TileNoise waves(42, Tile, 8, 12);
    x = wrap(x);
    y = wrap(y);
    double t = 0.45 + 0.03 * swell(x, y);
    // Contours of a fine noise, drawn only near its crests, make the short
    // curved wavelets: many small ones, so that no shape stands out to
    // repeat from tile to tile.
    const double w = waves(x, y);
    if (std::abs(w - 0.9) < 0.09) {
        t += 0.4;
    } else if (std::abs(w - 1.05) < 0.08) {
        t -= 0.15;
    }
    // Flat bands rather than a stipple: water reads calm.
    return Palette::deepWater.at(t);
}

sf::Color shallowWater(int x, int y) {
    static const TileNoise swell(51, Tile, 6, 14);
    static const TileNoise caustics(52, Tile, 8, 11);
    x = wrap(x);
    y = wrap(y);
    double t = 0.5 + 0.03 * swell(x, y);
    // A fine net of light from the ripples above the sand.
    const double c = caustics(x, y);
    if (std::abs(c) < 0.06) {
        t += 0.4;
    } else if (std::abs(c + 0.6) < 0.05) {
        t += 0.2;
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
    // Frame (1, 1), laid on nine tiles in ten, stays plain.
    const std::vector<std::vector<Spot>> spots = scatter(3, 7, 1000);
    decorateGrass(grassSheet.image, 0, 0, spots[0], 1001);
    decorateGrass(grassSheet.image, Tile, 0, spots[1], 1002);
    decorateGrass(grassSheet.image, 0, Tile, spots[2], 1003);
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
