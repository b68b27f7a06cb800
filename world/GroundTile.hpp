#pragma once
// One ground tile as the chunk keeps it: the sheet it is cut from and its frame. Where it lies follows
// from its column and row, and every tile is drawn the same hair larger, so nothing else needs keeping:
// a whole sprite for each of a map's 65,536 tiles would take twelve times the memory.

#include <SFML/Graphics/Rect.hpp>

namespace sf {
class Texture;
}

namespace LUM {

struct GroundTile {
    const sf::Texture* texture = nullptr;
    sf::IntRect rect;

    void setTexture(const sf::Texture& sheet) { texture = &sheet; }
    void setTextureRect(const sf::IntRect& frame) { rect = frame; }
    [[nodiscard]] const sf::Texture* getTexture() const { return texture; }
    [[nodiscard]] const sf::IntRect& getTextureRect() const { return rect; }
};

} // namespace LUM
