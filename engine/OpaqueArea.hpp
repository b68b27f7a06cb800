#pragma once
// The part of a texture's rectangle that shows anything. A character's frames are mostly empty around
// the figure, and a software rasteriser visits every pixel of a quad, seen or not: drawing only the
// visible part of each frame is the same picture for a fraction of the work.
//
// A texture's alpha is learnt once, from the picture it was made from or by reading the texture back on
// first use, and kept as one bit a pixel. A texture loaded again at another size is looked at again; one
// whose pixels change in place, or that is destroyed, must be forgotten first, unless it lives unchanged
// for the whole process (as the asset stores' textures do).

#include <SFML/Graphics/Rect.hpp>

namespace sf {
class Image;
class Sprite;
class Texture;
} // namespace sf

namespace Vesk {

class OpaqueArea final {
public:
    OpaqueArea() = delete;

    // Takes the texture's alpha from `image`, the picture it was just loaded from (no read back).
    static void learn(const sf::Texture& texture, const sf::Image& image);
    static void forget(const sf::Texture& texture);
    // The smallest rectangle inside `rect` holding every pixel of it that is not fully transparent,
    // widened by one pixel where `rect` allows; empty (zero size) when no pixel shows. A rectangle reaching
    // outside the texture is returned as it is.
    [[nodiscard]] static sf::IntRect of(const sf::Texture& texture, const sf::IntRect& rect);
    // Cuts the sprite's texture rectangle down to what shows and moves its origin by as much, so that
    // the sprite draws the same pixels in the same places.
    static void trim(sf::Sprite& sprite);
};

} // namespace Vesk
