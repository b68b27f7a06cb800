#include "assetgen/MapArt.hpp"

#include "assetgen/Noise.hpp"
#include "assetgen/Rng.hpp"
#include "world/AssetFiles.hpp"

#include <algorithm>
#include <cmath>

namespace LUM::AssetGen::Map {

namespace {

constexpr int N = static_cast<int>(Size);
constexpr int Start = 128;

class Grid final {
public:
    Grid() : cells(Size * Size, DeWater) {}
    [[nodiscard]] Biome at(int x, int y) const {
        if (x < 0 || y < 0 || x >= N || y >= N) {
            return None;
        }
        return cells[x + y * N];
    }
    void set(int x, int y, Biome b) {
        if (x >= 0 && y >= 0 && x < N && y < N) {
            cells[x + y * N] = b;
        }
    }
    std::vector<Biome> cells;
};

constexpr int dx8[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int dy8[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

void disc(Grid& grid, double cx, double cy, double radius, Biome b, const Noise& noise, double wobble) {
    for (int y = static_cast<int>(cy - radius - wobble) - 1; y <= cy + radius + wobble + 1; ++y) {
        for (int x = static_cast<int>(cx - radius - wobble) - 1; x <= cx + radius + wobble + 1; ++x) {
            const double r = radius + wobble * (noise.value(x, y, 6) - 0.5) * 2;
            if (std::hypot(x - cx, y - cy) <= r) {
                grid.set(x, y, b);
            }
        }
    }
}

// Height of the island: noise pulled down towards the map's edge, so the sea
// is deep all round and the land lies in the middle.
void shapeIsland(Grid& grid, const Noise& height, const Noise& vegetation) {
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            const double ux = (x - N / 2.0) / (N / 2.0);
            const double uy = (y - N / 2.0) / (N / 2.0);
            const double d = std::sqrt(ux * ux + uy * uy);
            const double h = height.fractal(x, y, 64, 5) * 0.8 + 0.62 - 0.95 * d * d;
            Biome b = DeWater;
            if (h > 0.52) {
                b = vegetation.fractal(x, y, 24, 3) > 0.62 ? Forest : Grass;
            } else if (h > 0.47) {
                b = Beach;
            } else if (h > 0.38) {
                b = ShWater;
            }
            if (x < 4 || y < 4 || x >= N - 4 || y >= N - 4) {
                b = DeWater;
            }
            grid.set(x, y, b);
        }
    }
}

void addDesert(Grid& grid, const Noise& noise) {
    // The sand stays a few tiles off the shore, so that grass rings it
    // widely enough for one border frame per tile.
    const Grid before = grid;
    auto inland = [&](int x, int y) {
        for (int dy = -4; dy <= 4; ++dy) {
            for (int dx = -4; dx <= 4; ++dx) {
                const Biome b = before.at(x + dx, y + dy);
                if (b != Grass && b != Forest) {
                    return false;
                }
            }
        }
        return true;
    };
    const double cx = 176;
    const double cy = 178;
    for (int y = 120; y < 240; ++y) {
        for (int x = 120; x < 240; ++x) {
            const double r = 34 + 22 * (noise.fractal(x, y, 14, 3) - 0.5) * 2;
            const Biome here = grid.at(x, y);
            if (std::hypot(x - cx, (y - cy) * 1.2) < r && (here == Grass || here == Forest) && inland(x, y)) {
                grid.set(x, y, Desert);
            }
        }
    }
}

// A river winds from the hills to the sea, pulled towards its mouth and
// wandering on the way.
void addRiver(Grid& grid, Rng& rng, double x, double y, double tx, double ty) {
    double heading = std::atan2(ty - y, tx - x);
    for (int step = 0; step < 400; ++step) {
        const double goal = std::atan2(ty - y, tx - x);
        double turn = goal - heading;
        while (turn > 3.14159) {
            turn -= 6.28318;
        }
        while (turn < -3.14159) {
            turn += 6.28318;
        }
        heading += 0.15 * turn + rng.range(-0.35f, 0.35f);
        x += std::cos(heading);
        y += std::sin(heading);
        for (int oy = -1; oy <= 1; ++oy) {
            for (int ox = -1; ox <= 1; ++ox) {
                if (grid.at(static_cast<int>(x) + ox, static_cast<int>(y) + oy) != DeWater) {
                    grid.set(static_cast<int>(x) + ox, static_cast<int>(y) + oy, ShWater);
                }
            }
        }
        if (grid.at(static_cast<int>(x), static_cast<int>(y)) == DeWater) {
            break;
        }
    }
}

void dressStart(Grid& grid, const Noise& noise) {
    // Open grass where everybody appears, a wood to the west and a lake with a
    // sandy shore to the north-east, each a few seconds' walk away.
    for (int y = Start - 7; y <= Start + 7; ++y) {
        for (int x = Start - 7; x <= Start + 7; ++x) {
            if (std::hypot(x - Start, y - Start) <= 7) {
                grid.set(x, y, Grass);
            }
        }
    }
    disc(grid, Start - 14, Start + 3, 6, Forest, noise, 1.5);
    disc(grid, Start + 14, Start - 12, 8.5, Grass, noise, 1);
    disc(grid, Start + 14, Start - 12, 7, Beach, noise, 1);
    disc(grid, Start + 14, Start - 12, 5, ShWater, noise, 1);
    disc(grid, Start + 15, Start - 12, 2.5, DeWater, noise, 0.5);
}

// Lakes and rivers get sandy banks, as the sea has its beaches: a grass tile
// then never meets the water and the sand at once, which no single border
// frame could show.
void sandBanks(Grid& grid) {
    const Grid copy = grid;
    for (int y = 1; y < N - 1; ++y) {
        for (int x = 1; x < N - 1; ++x) {
            const Biome here = copy.at(x, y);
            if (here != Grass && here != Forest && here != Desert) {
                continue;
            }
            for (int k = 0; k < 8; ++k) {
                if (copy.at(x + dx8[k], y + dy8[k]) == ShWater) {
                    grid.set(x, y, Beach);
                    break;
                }
            }
        }
    }
}

// Turns tiles that stand almost alone among another biome into that biome,
// which removes the one-tile slivers no border frame can dress.
void smooth(Grid& grid) {
    Grid copy = grid;
    for (int y = 1; y < N - 1; ++y) {
        for (int x = 1; x < N - 1; ++x) {
            const Biome here = copy.at(x, y);
            int same = 0;
            int counts[7] = {};
            for (int k = 1; k < 8; k += 2) {
                const Biome b = copy.at(x + dx8[k], y + dy8[k]);
                same += b == here;
                ++counts[b];
            }
            if (same <= 1) {
                const auto best = static_cast<Biome>(std::max_element(counts, counts + 7) - counts);
                grid.set(x, y, best);
            }
        }
    }
}

bool dressed(Biome b) {
    return b == DeWater || b == ShWater || b == Desert || b == Beach;
}

// Whether the frame the world's first matching border rule picks shows every
// neighbour of the other biome: a side only by showing that side, a corner
// by showing it or either side next to it.
bool frameShowsAll(unsigned neighbours) {
    using namespace Border;
    const int rule = matchBorderRule(neighbours);
    const unsigned shown = rule < 0 ? 0 : borderRules[static_cast<std::size_t>(rule)].required;
    auto covered = [&](unsigned bit, unsigned sides) {
        return (neighbours & bit) == 0 || (shown & (bit | sides)) != 0;
    };
    return covered(North, 0) && covered(East, 0) && covered(South, 0) && covered(West, 0) &&
           covered(NorthWest, North | West) && covered(NorthEast, North | East) &&
           covered(SouthEast, South | East) && covered(SouthWest, South | West);
}

// A grass tile whose bordering neighbours a single frame cannot show (two
// kinds of neighbour, or a side its rule leaves bare) joins its neighbours.
bool mendBorders(Grid& grid) {
    bool changed = false;
    Grid copy = grid;
    for (int y = 1; y < N - 1; ++y) {
        for (int x = 1; x < N - 1; ++x) {
            if (copy.at(x, y) != Grass) {
                continue;
            }
            int counts[7] = {};
            for (int k = 0; k < 8; ++k) {
                const Biome b = copy.at(x + dx8[k], y + dy8[k]);
                if (dressed(b)) {
                    ++counts[b];
                }
            }
            int kinds = 0;
            for (int b = 1; b < 7; ++b) {
                kinds += counts[b] > 0;
            }
            if (kinds == 0) {
                continue;
            }
            const auto kind = static_cast<Biome>(std::max_element(counts, counts + 7) - counts);
            const unsigned neighbours =
                borderNeighbours([&](int dx, int dy) { return copy.at(x + dx, y + dy) == kind; });
            if (kinds > 1 || !frameShowsAll(neighbours)) {
                grid.set(x, y, kind);
                changed = true;
            }
        }
    }
    return changed;
}

// Repeats until stable: a forest or a desert only ever meets grass (or
// itself), and a beach never meets the deep sea.
void enforcePairs(Grid& grid) {
    for (bool changed = true; changed;) {
        changed = false;
        for (int y = 0; y < N; ++y) {
            for (int x = 0; x < N; ++x) {
                const Biome here = grid.at(x, y);
                for (int k = 0; k < 8; ++k) {
                    const Biome other = grid.at(x + dx8[k], y + dy8[k]);
                    if (other == None || mayTouch(here, other)) {
                        continue;
                    }
                    if (here == Forest || here == Desert) {
                        grid.set(x, y, Grass);
                    } else if (here == Beach && other == DeWater) {
                        grid.set(x + dx8[k], y + dy8[k], ShWater);
                    } else if (isWater(here) && (other == Forest || other == Desert)) {
                        grid.set(x + dx8[k], y + dy8[k], Grass);
                    } else {
                        continue;
                    }
                    changed = true;
                    break;
                }
            }
        }
    }
}

} // namespace

bool mayTouch(Biome a, Biome b) {
    if (a == b) {
        return true;
    }
    if (a > b) {
        std::swap(a, b);
    }
    // Pairs in ascending id order.
    return (a == Grass && (b == Forest || b == ShWater || b == DeWater || b == Desert || b == Beach)) ||
           (a == Forest && b == Grass) || (a == ShWater && (b == DeWater || b == Beach));
}

std::vector<Biome> generate(std::uint32_t seed) {
    Grid grid;
    Rng rng(seed);
    const Noise height(seed + 1);
    const Noise vegetation(seed + 2);
    const Noise desert(seed + 3);
    const Noise shapes(seed + 4);
    shapeIsland(grid, height, vegetation);
    addDesert(grid, desert);
    // Lakes in the hills, a river from the northern one to the western sea.
    disc(grid, 96, 84, 6, ShWater, shapes, 1.5);
    disc(grid, 96, 84, 3.5, DeWater, shapes, 1);
    disc(grid, 150, 70, 5, ShWater, shapes, 2);
    disc(grid, 88, 168, 6, ShWater, shapes, 2);
    addRiver(grid, rng, 88, 86, 20, 110);
    addRiver(grid, rng, 150, 70, 150, 10);
    sandBanks(grid);
    for (int pass = 0; pass < 2; ++pass) {
        smooth(grid);
    }
    dressStart(grid, shapes);
    for (int pass = 0; pass < 8 && mendBorders(grid); ++pass) {
        enforcePairs(grid);
    }
    enforcePairs(grid);
    grid.set(Start, Start, Grass);
    return grid.cells;
}

Picture paint() {
    Picture picture = makePicture(AssetFiles::map, Size, Size);
    const std::vector<Biome> cells = generate(20241);
    for (unsigned y = 0; y < Size; ++y) {
        for (unsigned x = 0; x < Size; ++x) {
            picture.image.setPixel(x, y, biomeColors[cells[x + y * Size]]);
        }
    }
    return picture;
}

} // namespace LUM::AssetGen::Map
