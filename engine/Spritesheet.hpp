#pragma once
// A texture cut into an equal grid of frames, addressed by (column, row) from the top left.
// Loading fails (false, with a line on stderr) when the picture does not divide evenly into the grid.

#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/System/InputStream.hpp>
#include <SFML/System/Vector2.hpp>
#include <string>

namespace Vesk {

class Spritesheet final {
public:
    bool loadFromFile(const std::string& path, unsigned columns, unsigned rows);
    bool loadFromStream(sf::InputStream& stream, unsigned columns, unsigned rows);
    bool loadFromImage(const sf::Image& image, unsigned columns, unsigned rows);

    [[nodiscard]] const sf::Texture& getTexture() const { return texture; }
    // The frame at (column, row); callers keep within the grid.
    [[nodiscard]] sf::IntRect getRect(unsigned column, unsigned row) const;
    // One frame's size.
    [[nodiscard]] sf::Vector2u getSize() const { return frameSize; }
    [[nodiscard]] unsigned getColumns() const { return columns; }
    [[nodiscard]] unsigned getRows() const { return rows; }

    // The grid arithmetic on its own: false when size does not divide into columns x rows.
    [[nodiscard]] static bool computeFrameSize(sf::Vector2u size, unsigned columns, unsigned rows,
                                               sf::Vector2u& frame);

private:
    // Puts `loaded` in place and cuts it; puts the old texture back when that fails.
    bool take(sf::Texture& loaded, const std::string& source, unsigned columns, unsigned rows);
    bool finishLoad(const std::string& source, unsigned columns, unsigned rows);

    sf::Texture texture;
    sf::Vector2u frameSize;
    unsigned columns = 0;
    unsigned rows = 0;
};

} // namespace Vesk
