#pragma once
// A short run of shades of one material, darkest first. Every painter shades
// through ramps, so the whole game shares one palette and keeps the banded
// look of pixel art instead of smooth gradients.

#include <SFML/Graphics/Color.hpp>
#include <initializer_list>
#include <vector>

namespace LUM::AssetGen {

class Ramp final {
public:
    Ramp(std::initializer_list<sf::Color> shades) : shades(shades) {}

    // Shade for t in [0, 1] (clamped), no dithering.
    [[nodiscard]] sf::Color at(double t) const;
    // Shade for t with a 4 x 4 ordered dither at pixel (x, y), so that slow
    // gradients break into a regular stipple between neighbouring shades.
    [[nodiscard]] sf::Color dithered(double t, int x, int y) const;
    [[nodiscard]] const sf::Color& operator[](std::size_t i) const { return shades[i]; }
    [[nodiscard]] std::size_t size() const { return shades.size(); }

private:
    std::vector<sf::Color> shades;
};

// Threshold in [0, 1) of the 4 x 4 Bayer matrix.
[[nodiscard]] double bayer(int x, int y);
[[nodiscard]] sf::Color mix(sf::Color a, sf::Color b, double t);
[[nodiscard]] sf::Color shade(sf::Color c, double factor);

} // namespace LUM::AssetGen
