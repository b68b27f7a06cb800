#pragma once
// A name as drawn above another player's character: white on a black outline two pixels thick, centred
// as the window library centres a text on half its size. The glyph quads of both are laid out once, when
// the name changes (or the font's glyph page grows), into one vertex array, so that a crowd of names
// costs no layout from frame to frame. Labels drawn above the world are painted once into the label
// page and drawn from there, a quad each.

#include <SFML/Graphics/VertexArray.hpp>
#include <SFML/System/String.hpp>
#include <SFML/System/Vector2.hpp>

namespace sf {
class Font;
class RenderTarget;
class Texture;
} // namespace sf

namespace LUM {

class NameLabel final {
public:
    static constexpr unsigned characterSize = 30;

    void setText(const sf::String& newText);
    [[nodiscard]] const sf::String& getText() const { return text; }
    // Draws the name in the default font with its half-size point at `place`.
    void draw(sf::RenderTarget& target, sf::Vector2f place);
    // The same name as one quad (two triangles) of the label page (LabelPage), painted there the first
    // time, added to `batch` to be drawn together with other labels in one call. Nothing is added
    // when the page cannot be made.
    void appendTo(sf::VertexArray& batch, sf::Vector2f place);

private:
    // Lays the name out again when the font or its page changed since the last time.
    void prepare();
    void layOut(const sf::Font& font);

    sf::String text;
    sf::VertexArray vertices{sf::Triangles};
    const sf::Font* laidOutWith = nullptr;
    sf::Vector2u pageSize;
    // Where the label page holds this name, in the page's generation it was painted in, and where the
    // painted part's top left lies from the half-size point.
    sf::IntRect painted;
    unsigned paintedIn = 0;
    sf::Vector2f paintedFrom;
};

} // namespace LUM
