/*
 * Each loader builds a local texture and, only if that works, passes it to take, which swaps it in
 * and has finishLoad check the grid against its pixel size. Frame size and grid counts are written
 * after that check, so a failed load leaves the sheet as it was. getRect then locates frames from
 * the stored size alone.
 */
#include "engine/Spritesheet.hpp"

#include "engine/PictureCache.hpp"

#include <SFML/Graphics/Image.hpp>
#include <cstdio>

namespace Vesk {

bool Spritesheet::computeFrameSize(sf::Vector2u size, unsigned columns, unsigned rows, sf::Vector2u& frame) {
    // Zero counts are ruled out first, since % by zero is undefined. 128x96 in 4 columns and 3
    // rows gives 32x32; a width of 130 fails, as 130 % 4 is 2. `frame` is untouched on failure.
    if (columns == 0 || rows == 0 || size.x == 0 || size.y == 0 || size.x % columns != 0 ||
        size.y % rows != 0)
        return false;
    frame = {size.x / columns, size.y / rows};
    return true;
}

bool Spritesheet::loadFromFile(const std::string& path, unsigned columns, unsigned rows) {
    sf::Texture loaded;
    sf::Image decoded;
    // When PictureCache supplies the image, only the texture is made here; otherwise the file is
    // read.
    const bool ok =
        PictureCache::take(path, decoded) ? loaded.loadFromImage(decoded) : loaded.loadFromFile(path);
    if (!ok) {
        std::fprintf(stderr, "Spritesheet: cannot load the picture \"%s\"\n", path.c_str());
        return false;
    }
    return take(loaded, "\"" + path + "\"", columns, rows);
}

bool Spritesheet::loadFromStream(sf::InputStream& stream, unsigned columns, unsigned rows) {
    sf::Texture loaded;
    if (!loaded.loadFromStream(stream)) {
        std::fprintf(stderr, "Spritesheet: cannot load the picture from its stream\n");
        return false;
    }
    return take(loaded, "the picture", columns, rows);
}

bool Spritesheet::loadFromImage(const sf::Image& image, unsigned columns, unsigned rows) {
    sf::Texture loaded;
    if (!loaded.loadFromImage(image)) {
        std::fprintf(stderr, "Spritesheet: cannot make a texture of the picture\n");
        return false;
    }
    return take(loaded, "the picture", columns, rows);
}

bool Spritesheet::take(sf::Texture& loaded, const std::string& source, unsigned columns, unsigned rows) {
    // The sheet keeps what it had when the new picture cannot be cut as asked.
    texture.swap(loaded);
    // finishLoad measures the member texture, so the swap has to come first.
    if (finishLoad(source, columns, rows))
        return true;
    // The grid fields need no undoing: finishLoad sets them only on success.
    texture.swap(loaded);
    return false;
}

bool Spritesheet::finishLoad(const std::string& source, unsigned newColumns, unsigned newRows) {
    sf::Vector2u frame;
    const sf::Vector2u size = texture.getSize();
    if (!computeFrameSize(size, newColumns, newRows, frame)) {
        std::fprintf(stderr,
                     "Spritesheet: %s is %ux%u pixels, which does not divide into %u columns and %u rows\n",
                     source.c_str(), size.x, size.y, newColumns, newRows);
        return false;
    }
    frameSize = frame;
    columns = newColumns;
    rows = newRows;
    return true;
}

sf::IntRect Spritesheet::getRect(unsigned column, unsigned row) const {
    // With 32x32 frames, column 2, row 1 starts at (64, 32).
    return {static_cast<int>(column * frameSize.x), static_cast<int>(row * frameSize.y),
            static_cast<int>(frameSize.x), static_cast<int>(frameSize.y)};
}

} // namespace Vesk
