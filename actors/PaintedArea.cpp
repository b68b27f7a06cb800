/*
 * Finds the part of a sheet's frames that has any visible pixels, and cuts a frame down to that
 * part without moving it on screen. The search copies the whole texture into memory and walks the
 * region pixel by pixel, so its answer is kept under the texture's address, the region and the
 * frame size.
 */
#include "actors/PaintedArea.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <algorithm>
#include <map>
#include <tuple>

namespace LUM {

sf::IntRect paintedArea(const sf::Texture& texture, const sf::IntRect& region, sf::Vector2u frame) {
    using Key = std::tuple<const sf::Texture*, int, int, int, int, unsigned, unsigned>;
    static std::map<Key, sf::IntRect> known;
    const Key key{&texture, region.left, region.top, region.width, region.height, frame.x, frame.y};
    if (const auto found = known.find(key); found != known.end()) {
        return found->second;
    }
    const sf::IntRect whole(0, 0, static_cast<int>(frame.x), static_cast<int>(frame.y));
    // An empty frame has no pixels to search, and the remainders below would divide by zero.
    if (frame.x == 0 || frame.y == 0) {
        return known[key] = whole;
    }
    const sf::Image image = texture.copyToImage();
    const int right = std::min(region.left + region.width, static_cast<int>(image.getSize().x));
    const int bottom = std::min(region.top + region.height, static_cast<int>(image.getSize().y));
    // The bounds start inside out, so the first visible pixel sets all four. A farRight still at
    // -1 afterwards means that none was found.
    int left = static_cast<int>(frame.x);
    int top = static_cast<int>(frame.y);
    int farRight = -1;
    int farBottom = -1;
    const sf::Uint8* pixels = image.getPixelsPtr();
    for (int y = std::max(0, region.top); y < bottom; ++y) {
        for (int x = std::max(0, region.left); x < right; ++x) {
            // Four bytes a pixel, the fourth being alpha; even the faintest pixel counts as
            // painted.
            if (pixels[(static_cast<std::size_t>(y) * image.getSize().x + static_cast<std::size_t>(x)) * 4 +
                       3] == 0) {
                continue;
            }
            // Folds every frame onto one: with frames 32 wide and a region starting at 64, x = 101
            // falls on column 5.
            const int fx = (x - region.left) % static_cast<int>(frame.x);
            const int fy = (y - region.top) % static_cast<int>(frame.y);
            left = std::min(left, fx);
            top = std::min(top, fy);
            farRight = std::max(farRight, fx);
            farBottom = std::max(farBottom, fy);
        }
    }
    const sf::IntRect area =
        farRight < 0 ? whole : sf::IntRect(left, top, farRight - left + 1, farBottom - top + 1);
    return known[key] = area;
}

bool narrowToArea(const sf::IntRect& frameRect, const sf::IntRect& area, sf::Vector2f origin,
                  sf::IntRect& narrowed, sf::Vector2f& narrowedOrigin) {
    // A shortened frame may end inside the area. With an area from row 10, 40 high, and a frame of
    // 30 rows, 20 rows remain; a frame of 10 rows or fewer leaves nothing, and the outputs stay
    // untouched.
    const int bottom = std::min(area.top + area.height, frameRect.height);
    if (bottom <= area.top) {
        return false;
    }
    narrowed =
        sf::IntRect(frameRect.left + area.left, frameRect.top + area.top, area.width, bottom - area.top);
    // Moves the origin by as much as was cut off: (16, 60) with an area starting at (8, 10)
    // becomes (8, 50), the same pixel of the sheet.
    narrowedOrigin = origin - sf::Vector2f(static_cast<float>(area.left), static_cast<float>(area.top));
    return true;
}

} // namespace LUM
