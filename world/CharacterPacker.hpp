#pragma once
// Cuts every frame of the character pictures (shadow, body, shirt, trousers and hair) to the pixels it
// paints and packs the pieces into one atlas picture, with the index that finds each again. The asset
// generator packs the atlas once and writes it out; the client packs from the pictures themselves only
// when that is missing. Either way these are the rules, so that both draw the same pixels.

#include "world/CharacterIndex.hpp"

#include <SFML/Graphics/Image.hpp>
#include <vector>

namespace LUM {

class CharacterPacker final {
public:
    // The pictures to cut; any may be null. The clothes picture holds the shirt over the body's frames
    // and the trousers one body picture's width to the right, so a shirt or trousers frame is named by
    // the body frame it goes over; clothes of another width are left out. The hair picture is a grid of
    // equal frames, one column per view and one row per style; the shadow is the whole picture.
    struct Pictures {
        const sf::Image* body = nullptr;
        std::vector<sf::IntRect> bodyFrames; // any order, repeats allowed
        const sf::Image* clothes = nullptr;
        const sf::Image* hair = nullptr;
        unsigned hairColumns = 1;
        unsigned hairRows = 1;
        const sf::Image* shadow = nullptr;
    };

    CharacterPacker() = delete;

    // Packs the pieces into `atlas`, no side longer than `maximumSize`, and returns their index. When
    // nothing paints, or the pieces cannot fit, the atlas is left empty and so are the index's entries
    // (the fault is reported on stderr).
    [[nodiscard]] static CharacterIndex pack(const Pictures& pictures, unsigned maximumSize,
                                             sf::Image& atlas);
};

} // namespace LUM
