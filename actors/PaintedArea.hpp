#pragma once
// Where a sheet of equal frames is painted at all: the smallest rectangle, in a frame's own
// coordinates, that holds every visible pixel of every frame in a region of the sheet. Drawing only
// that part of a frame instead of all of it spares the fill of its clear margins, which for layers
// as small as a shirt or the hair is most of the frame. Read from the texture once per texture and
// region, then kept for the process.

#include <SFML/Graphics/Rect.hpp>
#include <SFML/System/Vector2.hpp>

namespace sf {
class Texture;
}

namespace LUM {

// `region` of `texture` is cut into frames of `frame` pixels; the answer is inside (0, 0, frame.x,
// frame.y), and the whole frame when nothing is painted.
[[nodiscard]] sf::IntRect paintedArea(const sf::Texture& texture, const sf::IntRect& region,
                                      sf::Vector2u frame);

// `frameRect` (a frame of the sheet, perhaps shortened from below) narrowed to `area`, and the
// origin that keeps the frame's `origin` point where it was; false when nothing is left.
[[nodiscard]] bool narrowToArea(const sf::IntRect& frameRect, const sf::IntRect& area, sf::Vector2f origin,
                                sf::IntRect& narrowed, sf::Vector2f& narrowedOrigin);

} // namespace LUM
