#pragma once
// A name as drawn above another player's character: white on a black outline two pixels thick, centred
// as the window library centres a text on half its size. The glyph quads of both are laid out once, when
// the name changes (or the font's glyph page grows), into one vertex array, so that a crowd of names
// costs one draw each and no layout from frame to frame.

#include <SFML/Graphics/VertexArray.hpp>
#include <SFML/System/String.hpp>
#include <SFML/System/Vector2.hpp>

namespace sf {
class Font;
class RenderTarget;
} // namespace sf

namespace LUM {

class NameLabel final {
public:
    static constexpr unsigned characterSize = 30;

    void setText(const sf::String& newText);
    [[nodiscard]] const sf::String& getText() const { return text; }
    // Draws the name in the default font with its half-size point at `place`.
    void draw(sf::RenderTarget& target, sf::Vector2f place);

private:
    void layOut(const sf::Font& font);

    sf::String text;
    sf::VertexArray vertices{sf::Triangles};
    const sf::Font* laidOutWith = nullptr;
    sf::Vector2u pageSize;
};

} // namespace LUM
