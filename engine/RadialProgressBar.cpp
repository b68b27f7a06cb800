/*
 * Draws the ring as two triangle strips into an off-screen texture: the whole track first, then
 * the filled sector blended over it. setCurrent() and setColors() only store values, so the
 * picture changes at the next update(). The texture is made on demand by ensureTarget(), which
 * both update() and getTexture() call first.
 */
#include "engine/RadialProgressBar.hpp"

#include "engine/Math.hpp"

#include <SFML/Graphics/VertexArray.hpp>
#include <algorithm>
#include <cmath>

namespace Vesk {

namespace {

// A ring sector from the top, clockwise on screen (y grows downwards), as one triangle strip.
sf::VertexArray ringSector(float size, float thickness, float fraction, sf::Color color) {
    sf::VertexArray strip(sf::TriangleStrip);
    if (fraction <= 0.0f)
        return strip;
    const float centre = size / 2.0f;
    const float outer = centre;
    // A ring thicker than half the picture becomes a full disc, its inner radius stopping at 0.
    const float inner = std::max(0.0f, outer - thickness);
    // A full ring takes 96 pieces and a quarter 24; the smallest fraction above zero still gets
    // one.
    const int segments = std::max(1, static_cast<int>(std::ceil(96.0f * fraction)));
    for (int i = 0; i <= segments; ++i) {
        // Both ends are included, so n pieces need n + 1 pairs of points. A quarter runs from -90
        // degrees, the top, to 0, the right.
        const float angle = -Math::pi / 2.0f + 2.0f * Math::pi * fraction * static_cast<float>(i) / segments;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        strip.append(sf::Vertex({centre + outer * c, centre + outer * s}, color));
        strip.append(sf::Vertex({centre + inner * c, centre + inner * s}, color));
    }
    return strip;
}

} // namespace

RadialProgressBar::RadialProgressBar(unsigned size, unsigned thickness, float min, float max)
    : size(std::max(1u, size)), thickness(thickness), min(min), max(max), current(min) {}

void RadialProgressBar::setCurrent(float value) {
    // std::clamp needs its bounds in order, and min may be the larger one for a bar that counts
    // down.
    current = min <= max ? std::clamp(value, min, max) : std::clamp(value, max, min);
}

float RadialProgressBar::getFraction() const {
    if (max == min)
        return 0.0f;
    // Holds for reversed bounds too: from 10 down to 0, a current value of 4 gives -6 / -10 = 0.6.
    return std::clamp((current - min) / (max - min), 0.0f, 1.0f);
}

void RadialProgressBar::setColors(sf::Color newFill, sf::Color newTrack) {
    fill = newFill;
    track = newTrack;
}

void RadialProgressBar::ensureTarget() const {
    if (target)
        return;
    target = std::make_unique<sf::RenderTexture>();
    target->create(size, size);
    target->setSmooth(true);
    // A new render texture's content is undefined; clearing it lets getTexture() before any
    // update() show nothing instead of noise.
    target->clear(sf::Color::Transparent);
    target->display();
}

void RadialProgressBar::update() {
    ensureTarget();
    const auto side = static_cast<float>(size);
    const auto width = static_cast<float>(thickness);
    target->clear(sf::Color::Transparent);
    target->draw(ringSector(side, width, 1.0f, track));
    target->draw(ringSector(side, width, getFraction(), fill));
    target->display();
}

const sf::Texture& RadialProgressBar::getTexture() const {
    ensureTarget();
    return target->getTexture();
}

} // namespace Vesk
