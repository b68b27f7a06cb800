#pragma once
// A cactus standing in the desert: a static solid circle of radius 25 drawn as a stem of 3 to 12 stacked
// pieces with a top and an arm. A right click marks it (the second set of pictures, for good); every
// click that lands on it is consumed. It has no per-frame update.

#include "engine/Spritesheet.hpp"
#include "engine/Vector2.hpp"
#include "runtime/Component.hpp"

#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <cstdint>

namespace LUM {

class Physical;

class Cactus final : public Drovel::Component {
public:
    static constexpr const char* registeredName = "LUM.Game.Cactus";

    Cactus();
    ~Cactus() override;

    void onAttached() override;

    // Places the foot of the cactus, its body and its draw and click order.
    void setPosition(const Vesk::Math::Vector2& foot);

    [[nodiscard]] std::uint8_t getHeight() const { return height; }
    [[nodiscard]] bool isMarked() const { return marked; }
    [[nodiscard]] const sf::FloatRect& getBounds() const { return bounds; }
    // The area the pictures cover, which a stem taller than 9 pieces makes higher than `bounds`.
    [[nodiscard]] sf::FloatRect getPictureBounds() const;

private:
    void draw(Drovel::Message& message);
    void click(Drovel::Message& message);
    void physicalChanged(Drovel::Message& message);

    std::uint8_t height;
    Physical* physical = nullptr;
    Vesk::Spritesheet* sheet;
    sf::Texture* shadow;
    Vesk::Math::Vector2 position;
    sf::FloatRect bounds;
    bool marked = false;
};

} // namespace LUM
