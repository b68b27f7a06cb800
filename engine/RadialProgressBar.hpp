#pragma once
// A ring picture filled clockwise from the top in proportion to a value between min and max. The render
// texture is made on the first update() or getTexture(), so thousands of idle owners (every tree) cost
// no graphics memory.

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <memory>

namespace Vesk {

class RadialProgressBar final {
public:
    // size: the picture's width and height in pixels; thickness: the ring's width.
    RadialProgressBar(unsigned size, unsigned thickness, float min, float max);

    // Clamped to [min, max]; shown after the next update().
    void setCurrent(float value);
    // Redraws the picture.
    void update();
    [[nodiscard]] const sf::Texture& getTexture() const;

    [[nodiscard]] float getCurrent() const { return current; }
    // 0 to 1.
    [[nodiscard]] float getFraction() const;
    void setColors(sf::Color fill, sf::Color track);

private:
    void ensureTarget() const;

    unsigned size;
    unsigned thickness;
    float min;
    float max;
    float current;
    sf::Color fill{255, 255, 255, 230};
    sf::Color track{0, 0, 0, 90};
    mutable std::unique_ptr<sf::RenderTexture> target;
};

} // namespace Vesk
