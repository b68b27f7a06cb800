#include "actors/MapTiles.hpp"

#include "world/Chunk.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace LUM {

namespace {
// Enough for the search to come back from one tile beyond any edge or corner it can come back from.
constexpr int searchSteps = 4;
} // namespace

std::uint32_t MapTiles::tileOf(float coordinate) {
    const double tile = std::floor(static_cast<double>(coordinate) / tileSize);
    // Beyond what 32 bits hold, a position is outside every map; NaN counts as outside too.
    if (!(tile > -2147483648.0 && tile < 4294967295.0)) {
        return UINT32_MAX;
    }
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(tile));
}

bool MapTiles::findInsideTile(const Chunk& chunk, std::uint32_t& x, std::uint32_t& y) {
    if (chunk.getWidth() == 0 || chunk.getHeight() == 0) {
        return false;
    }
    for (int step = 0; step < searchSteps && chunk.isOutside(x, y); ++step) {
        if (!chunk.isOutside(x, y - 1)) {
            --y;
        } else if (!chunk.isOutside(x - 1, y)) {
            --x;
        } else if (!chunk.isOutside(x, y + 1)) {
            ++y;
        } else {
            ++x;
        }
    }
    if (chunk.isOutside(x, y)) {
        // Past the top or left edge the tile numbers wrapped to huge values: those come back to 0.
        const auto clamp = [](std::uint32_t v, std::uint32_t size) {
            if (v >= size) {
                return v > UINT32_MAX / 2 ? 0u : size - 1;
            }
            return v;
        };
        x = clamp(x, chunk.getWidth());
        y = clamp(y, chunk.getHeight());
    }
    return true;
}

} // namespace LUM
