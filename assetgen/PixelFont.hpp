#pragma once
// A 5 x 7 pixel font for the contact sheet's labels, so that the preview needs
// no font file and no graphics context.

#include <SFML/Graphics/Image.hpp>
#include <string>

namespace LUM::AssetGen::PixelFont {

// Draws `text` with its top-left corner at (x, y), each font pixel `scale`
// pixels wide; letters are shown in capitals, unknown characters as blanks.
void draw(sf::Image& image, int x, int y, const std::string& text, sf::Color color, int scale);
[[nodiscard]] int width(const std::string& text, int scale);

} // namespace LUM::AssetGen::PixelFont
