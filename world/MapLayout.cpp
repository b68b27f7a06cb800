/*
 * Walks the map column by column and turns each tile's biome into a ground frame and perhaps a
 * planting, all fed by one random sequence. How many draws a tile takes depends on its biome and
 * on the values drawn, so changing one tile can shift the plantings of all later ones.
 */
#include "world/MapLayout.hpp"

#include "world/Biomes.hpp"
#include "world/MapRandom.hpp"

namespace LUM {

namespace {

// The ground offset of a planted thing: a whole number from -45 to 44.
int drawOffset(MapRandom& random) {
    // A draw ending in 899 gives 89 - 45 = 44, and one ending in 000 to 009 gives -45.
    return (random.next() % 900) / 10 - 45;
}

void plantIf(bool stands, MapLayout::Planting::Kind kind, unsigned x, unsigned y, int dx, int dy,
             MapLayout::Visitor& visitor) {
    if (stands) {
        visitor.plant({kind, x, y, dx, dy});
    }
}

void layTile(MapRandom& random, unsigned x, unsigned y, unsigned biome, MapLayout::Visitor& visitor) {
    using Kind = MapLayout::Planting::Kind;
    MapLayout::Frame frame;
    switch (biome) {
    case Forest:
    case Grass: {
        frame = {1, 1};
        if (random.next() % 100 >= 90) {
            // Row is drawn before column although the frame lists column first; swapping the two
            // lines would change the ground.
            const unsigned row = static_cast<unsigned>(random.next() % 2);
            const unsigned column = static_cast<unsigned>(random.next() % 2);
            frame = {column, row};
        }
        // Drawn even when no tree follows, so the sequence advances alike either way. Separate
        // variables keep dx ahead of dy, since C++ does not fix the order in which function
        // arguments are evaluated.
        const int dx = drawOffset(random);
        const int dy = drawOffset(random);
        visitor.tile(x, y, biome, frame);
        if (biome == Forest) {
            plantIf(random.next() % 100 >= 85, Kind::Tree, x, y, dx, dy, visitor);
        } else {
            plantIf(random.next() % 500 == 499, Kind::Tree, x, y, dx, dy, visitor);
        }
        return;
    }
    case ShWater:
    case DeWater:
        visitor.tile(x, y, biome, {0, biome == DeWater ? 3u : 4u});
        return;
    case Desert: {
        const int dx = drawOffset(random);
        const int dy = drawOffset(random);
        const bool stands = random.next() % 500 == 499;
        visitor.tile(x, y, biome, {0, 0});
        plantIf(stands, Kind::Cactus, x, y, dx, dy, visitor);
        return;
    }
    case Beach:
        frame = {0, 1};
        if (random.next() % 100 >= 90) {
            frame = {0, static_cast<unsigned>(random.next() % 2)};
        }
        visitor.tile(x, y, biome, frame);
        return;
    // Other ids take no draw and tell the visitor nothing.
    default:
        return;
    }
}

} // namespace

float MapLayout::Planting::footX() const {
    return static_cast<float>(x) * tileSize + static_cast<float>(dx);
}

float MapLayout::Planting::footY() const {
    return static_cast<float>(y) * tileSize + static_cast<float>(dy);
}

void MapLayout::layOut(unsigned width, unsigned height,
                       const std::function<unsigned(unsigned, unsigned)>& biomeAt, Visitor& visitor) {
    // A fresh generator for each call, so the same biomes give the same layout again.
    MapRandom random;
    for (unsigned x = 0; x < width; ++x) {
        for (unsigned y = 0; y < height; ++y) {
            layTile(random, x, y, biomeAt(x, y), visitor);
        }
    }
}

std::vector<MapLayout::Planting>
MapLayout::plantings(unsigned width, unsigned height,
                     const std::function<unsigned(unsigned, unsigned)>& biomeAt) {
    struct Collect final : Visitor {
        std::vector<Planting> all;
        void tile(unsigned, unsigned, unsigned, Frame) override {}
        void plant(const Planting& planting) override { all.push_back(planting); }
    } collect;
    layOut(width, height, biomeAt, collect);
    // Without the move, returning a member of a local object would copy the vector.
    return std::move(collect.all);
}

} // namespace LUM
