/*
 * Moves a simulated player in timed stretches, testing each move against a grid read from a
 * picture or, with no map, a square around a home point. WalkMap keeps the same tiles twice: a
 * grid for lookup by position and a list for picking by number. Walker::step moves first, then
 * calls choose when the stretch has run out or the ground ahead is closed. Each walker draws from
 * its own generator, so the same seed, start, map and call times repeat the same path.
 */
#include "bench/server/Walker.hpp"

#include "world/BiomeColors.hpp"

#include <SFML/Graphics/Image.hpp>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace LUM::LoadBot {

namespace {

// Biome 4 of the map's colours is deep water; 0 is no biome at all.
constexpr std::size_t deepWater = 4;

} // namespace

WalkMap::WalkMap(const std::string& picturePath) {
    sf::Image picture;
    if (!picture.loadFromFile(picturePath))
        throw std::runtime_error("cannot read the map picture '" + picturePath + "'");
    width = picture.getSize().x;
    height = picture.getSize().y;
    land.assign(static_cast<std::size_t>(width) * height, false);
    for (unsigned ty = 0; ty < height; ++ty)
        for (unsigned tx = 0; tx < width; ++tx) {
            const sf::Color colour = picture.getPixel(tx, ty);
            for (std::size_t id = 1; id < biomeColors.size(); ++id)
                if (colour == biomeColors[id] && id != deepWater) {
                    land[tx + static_cast<std::size_t>(ty) * width] = true;
                    walkable.push_back(tx + ty * width);
                }
        }
    if (walkable.empty())
        throw std::runtime_error("the map picture '" + picturePath + "' has no walkable tile");
}

bool WalkMap::isWalkable(float px, float py) const {
    // Tile (i, j) is centred on (i, j) x tileSize, as the world draws it.
    const float fx = std::floor(px / tileSize + 0.5f);
    // The added half tile makes this round to the nearest centre: 134 / 90 + 0.5 floors to tile 1,
    // and 135 gives tile 2. The range check must come before the casts, since a negative value has
    // no unsigned index.
    const float fy = std::floor(py / tileSize + 0.5f);
    if (fx < 0 || fy < 0 || fx >= static_cast<float>(width) || fy >= static_cast<float>(height))
        return false;
    return land[static_cast<std::size_t>(fx) + static_cast<std::size_t>(fy) * width];
}

std::pair<float, float> WalkMap::walkableTile(std::size_t n) const {
    // Numbers past the end wrap round; the constructor refuses an empty list, so the modulo never
    // divides by zero.
    const std::uint32_t tile = walkable[n % walkable.size()];
    return {static_cast<float>(tile % width) * tileSize, static_cast<float>(tile / width) * tileSize};
}

// The multiplication spreads neighbouring seeds apart, and `| 1u` keeps the state from being zero,
// where xorshift would stay for good.
Walker::Walker(float startX, float startY, float centreX, float centreY, const WalkMap* walkMap,
               float roamRange, std::uint32_t seed)
    : x(startX), y(startY), homeX(centreX), homeY(centreY), map(walkMap), roam(roamRange),
      state(seed * 2654435761u | 1u) {}

std::uint32_t Walker::random() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

bool Walker::canStand(float px, float py) const {
    if (map != nullptr)
        return map->isWalkable(px, py);
    return std::abs(px - homeX) <= roam && std::abs(py - homeY) <= roam;
}

void Walker::choose(std::int64_t now) {
    // One stretch in five is a pause of 0.5 to 3 s; the others walk for 1 to 6 s.
    if (random() % 5 == 0) {
        vx = vy = 0;
        stretchEnds = now + 500'000 + static_cast<std::int64_t>(random() % 2'500'000);
        return;
    }
    // Tries all eight headings in 45 degree steps from a random one, so a blocked heading turns to
    // the next open one.
    const unsigned first = random() % 8;
    for (unsigned i = 0; i < 8; ++i) {
        const double angle = static_cast<double>((first + i) % 8) * M_PI / 4.0;
        const auto dx = static_cast<float>(std::cos(angle)) * walkSpeed;
        const auto dy = static_cast<float>(std::sin(angle)) * walkSpeed;
        // A quarter of a second ahead: far enough to turn before the shore, near enough to find a way
        // out of a narrow spit.
        if (canStand(x + dx * 0.25f, y + dy * 0.25f)) {
            // The cosine of 90 degrees comes out as a tiny non-zero number; flattening it keeps
            // straight moves exactly on their axis.
            vx = std::abs(dx) < 1e-3f ? 0.0f : dx;
            vy = std::abs(dy) < 1e-3f ? 0.0f : dy;
            stretchEnds = now + 1'000'000 + static_cast<std::int64_t>(random() % 5'000'000);
            return;
        }
    }
    vx = vy = 0;
    stretchEnds = now + 1'000'000;
}

bool Walker::step(std::int64_t now) {
    const float oldX = vx, oldY = vy;
    if (last >= 0) {
        // A late call moves at most half a second's worth, 135 units, so the walker cannot leap
        // across water after a stall.
        const float dt = static_cast<float>(std::min<std::int64_t>(now - last, 500'000)) / 1e6f;
        const float nx = x + vx * dt, ny = y + vy * dt;
        if (canStand(nx, ny)) {
            x = nx;
            y = ny;
        } else {
            stretchEnds = now;
        }
    }
    last = now;
    if (now >= stretchEnds || !canStand(x + vx * 0.25f, y + vy * 0.25f))
        choose(now);
    // Compares speeds, not choices: drawing the same heading again, or a second pause, reports no
    // change.
    return vx != oldX || vy != oldY;
}

} // namespace LUM::LoadBot
