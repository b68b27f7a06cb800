#pragma once
// One texture that name labels are painted into, each once, so that a crowd of labels is drawn as one
// quad each in one call, instead of two glyph quads a letter that overlap and cost their fill again
// every frame. Places are handed out in rows; when the page is full it grows (up to a limit) or, at
// the limit, starts empty, and its generation changes so that every label paints itself again.
// Main thread only (it draws into a texture).

#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <memory>

namespace sf {
class VertexArray;
}

namespace LUM {

class LabelPage final {
public:
    // The page of this process.
    [[nodiscard]] static LabelPage& get();

    // Paints `shape` (drawn with `glyphs`), whose drawn part lies within `bounds`, at a free place and
    // returns that place; an empty rectangle when the page cannot be made. May start a new
    // generation, after which every place handed out before is gone.
    sf::IntRect paint(const sf::VertexArray& shape, const sf::Texture& glyphs, const sf::FloatRect& bounds);
    [[nodiscard]] unsigned getGeneration() const { return generation; }
    // Null until something is painted.
    [[nodiscard]] const sf::Texture* getTexture() const { return page ? &page->getTexture() : nullptr; }

private:
    bool makePage(sf::Vector2u size);

    std::unique_ptr<sf::RenderTexture> page;
    unsigned generation = 1;
    int x = 0, y = 0, rowHeight = 0;
};

} // namespace LUM
