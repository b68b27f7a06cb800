#pragma once
// What a player wears: a shirt, trousers and hair colour and a hair style, all following from the
// player's name alone. Every client applies the same rule to the same name, so a player looks the
// same everywhere without a word on the network. The colours are the swatches the asset tool paints
// ("Man::Looks"); without that picture every look is the undyed white with the first hair style.

#include <SFML/Graphics/Color.hpp>
#include <SFML/System/String.hpp>
#include <cstdint>

namespace LUM {

class ManLook final {
public:
    // The look for `name`. Cheap after the first call, which reads the swatches once.
    [[nodiscard]] static ManLook forName(const sf::String& name);
    // The choice behind a look: a hash of the name's UTF-8 bytes, taken apart into one index for
    // each thing worn, each below its count (counts of 0 count as 1).
    struct Choice {
        unsigned shirt = 0;
        unsigned hair = 0;
        unsigned hairStyle = 0;
        unsigned trousers = 0;
    };
    [[nodiscard]] static Choice choose(const sf::String& name, unsigned shirts, unsigned hairs,
                                       unsigned styles, unsigned trousers);
    // The hash every choice that follows from a name starts from (the look, the first place).
    [[nodiscard]] static std::uint32_t hashOf(const sf::String& name);
    // Forgets the swatches read, for a test that loads other ones.
    static void resetPalette();

    static constexpr unsigned hairStyles = 3;

    sf::Color shirt = sf::Color::White;
    sf::Color hair = sf::Color::White;
    sf::Color trousers = sf::Color::White;
    unsigned hairStyle = 0;
};

} // namespace LUM
