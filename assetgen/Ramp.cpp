/*
 * Picks and alters colours for the painters. A brightness is clamped and scaled to a position
 * along the ramp, then at rounds it while dithered lets a pixel pattern choose between the two
 * nearest shades. Both need a ramp with at least one shade.
 */
#include "assetgen/Ramp.hpp"

#include <algorithm>
#include <cmath>

namespace LUM::AssetGen {

double bayer(int x, int y) {
    static constexpr int matrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return matrix[((y % 4) + 4) % 4][((x % 4) + 4) % 4] / 16.0;
}

sf::Color Ramp::at(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    const auto last = static_cast<double>(shades.size() - 1);
    return shades[static_cast<std::size_t>(std::lround(t * last))];
}

sf::Color Ramp::dithered(double t, int x, int y) const {
    t = std::clamp(t, 0.0, 1.0);
    const auto last = static_cast<double>(shades.size() - 1);
    const double position = t * last;
    auto index = static_cast<std::size_t>(std::floor(position));
    // Position 2.4 leaves 0.4, which beats 7 of the 16 thresholds, so 7 pixels in 16 take shade 3
    // and the others shade 2.
    if (position - static_cast<double>(index) > bayer(x, y)) {
        ++index;
    }
    return shades[std::min(index, shades.size() - 1)];
}

sf::Color mix(sf::Color a, sf::Color b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto channel = [t](sf::Uint8 u, sf::Uint8 v) {
        return static_cast<sf::Uint8>(std::lround(u + (v - u) * t));
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
}

sf::Color shade(sf::Color c, double factor) {
    auto channel = [factor](sf::Uint8 u) {
        // Clamped because a factor above 1 could pass 255 and wrap round in the cast.
        return static_cast<sf::Uint8>(std::clamp(std::lround(u * factor), 0L, 255L));
    };
    return {channel(c.r), channel(c.g), channel(c.b), c.a};
}

} // namespace LUM::AssetGen
