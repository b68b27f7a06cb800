#include "engine/OpaqueArea.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <algorithm>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace Vesk {

namespace {

struct Mask {
    // The texture the bits were taken from: a reloaded texture has a new handle or size.
    unsigned handle = 0;
    sf::Vector2u size;
    std::vector<bool> visible;
    // Answers by rectangle, since the same frames are asked for every frame.
    std::map<std::tuple<int, int, int, int>, sf::IntRect> found;
};

// The rectangles asked for stay few (the frames of a sheet, and those cut at a waterline), but a body
// sinking by every height makes new ones; past this many the answers are worked out afresh.
constexpr std::size_t remembered = 4096;

std::map<const sf::Texture*, Mask>& masks() {
    static std::map<const sf::Texture*, Mask> all;
    return all;
}

Mask makeMask(const sf::Texture& texture, const sf::Image& image) {
    Mask mask;
    mask.handle = texture.getNativeHandle();
    mask.size = image.getSize();
    mask.visible.resize(static_cast<std::size_t>(mask.size.x) * mask.size.y);
    const std::uint8_t* pixels = image.getPixelsPtr();
    for (std::size_t i = 0; i < mask.visible.size(); ++i) {
        mask.visible[i] = pixels[i * 4 + 3] != 0;
    }
    return mask;
}

Mask& maskOf(const sf::Texture& texture) {
    auto it = masks().find(&texture);
    if (it == masks().end() || it->second.handle != texture.getNativeHandle() ||
        it->second.size != texture.getSize()) {
        Mask mask = makeMask(texture, texture.copyToImage());
        it = masks().insert_or_assign(&texture, std::move(mask)).first;
    }
    return it->second;
}

sf::IntRect bounds(const Mask& mask, const sf::IntRect& rect) {
    int left = rect.left + rect.width, right = rect.left - 1;
    int top = rect.top + rect.height, bottom = rect.top - 1;
    for (int y = rect.top; y < rect.top + rect.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * mask.size.x;
        for (int x = rect.left; x < rect.left + rect.width; ++x) {
            if (mask.visible[row + static_cast<std::size_t>(x)]) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < left) {
        return sf::IntRect(rect.left, rect.top, 0, 0);
    }
    // One more pixel of the empty border, where the rectangle has it, for smoothed textures: their edge
    // pixels blend into the transparent ones beside them.
    left = std::max(rect.left, left - 1);
    top = std::max(rect.top, top - 1);
    right = std::min(rect.left + rect.width - 1, right + 1);
    bottom = std::min(rect.top + rect.height - 1, bottom + 1);
    return sf::IntRect(left, top, right - left + 1, bottom - top + 1);
}

} // namespace

void OpaqueArea::learn(const sf::Texture& texture, const sf::Image& image) {
    if (image.getSize() == texture.getSize()) {
        masks().insert_or_assign(&texture, makeMask(texture, image));
    }
}

void OpaqueArea::forget(const sf::Texture& texture) {
    masks().erase(&texture);
}

sf::IntRect OpaqueArea::of(const sf::Texture& texture, const sf::IntRect& rect) {
    const sf::Vector2u size = texture.getSize();
    const bool inside = rect.left >= 0 && rect.top >= 0 && rect.width > 0 && rect.height > 0 &&
                        static_cast<unsigned>(rect.left + rect.width) <= size.x &&
                        static_cast<unsigned>(rect.top + rect.height) <= size.y;
    if (!inside) {
        return rect;
    }
    Mask& mask = maskOf(texture);
    const auto key = std::make_tuple(rect.left, rect.top, rect.width, rect.height);
    if (const auto it = mask.found.find(key); it != mask.found.end()) {
        return it->second;
    }
    if (mask.found.size() >= remembered) {
        mask.found.clear();
    }
    return mask.found.emplace(key, bounds(mask, rect)).first->second;
}

void OpaqueArea::trim(sf::Sprite& sprite) {
    const sf::Texture* texture = sprite.getTexture();
    if (!texture) {
        return;
    }
    const sf::IntRect rect = sprite.getTextureRect();
    const sf::IntRect shown = of(*texture, rect);
    if (shown == rect) {
        return;
    }
    sprite.setOrigin(sprite.getOrigin() - sf::Vector2f(static_cast<float>(shown.left - rect.left),
                                                       static_cast<float>(shown.top - rect.top)));
    sprite.setTextureRect(shown);
}

} // namespace Vesk
