/*
 * Builds one texture holding a character's pictures and the index that finds each frame in it.
 * forSources() hands out a shared atlas; the constructor tries the packed picture and index when
 * either is named, and falls back on cut(), which reads the source pictures and has
 * CharacterPacker lay them out. Both ways fill the same index and texture, so find() and the frame
 * getters work alike whichever was taken.
 */
#include "actors/CharacterAtlas.hpp"

#include "engine/PictureCache.hpp"
#include "engine/Profiling.hpp"
#include "world/CharacterPacker.hpp"

#include <SFML/Graphics/Image.hpp>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace LUM {

namespace {

// The picture in `path`, decoded ahead if start-up asked for it; null when there is none.
std::unique_ptr<sf::Image> readPicture(const std::string& path) {
    if (path.empty()) {
        return nullptr;
    }
    if (auto decoded = Vesk::PictureCache::take(path)) {
        return decoded;
    }
    std::error_code error;
    auto image = std::make_unique<sf::Image>();
    if (!std::filesystem::is_regular_file(path, error) || !image->loadFromFile(path)) {
        return nullptr;
    }
    return image;
}

} // namespace

// Compares every field of Sources; one left out here would let characters with different pictures
// share an atlas.
bool CharacterAtlas::Sources::operator==(const Sources& other) const {
    return bodyPicture == other.bodyPicture && bodyFrames == other.bodyFrames &&
           clothesPicture == other.clothesPicture && hairPicture == other.hairPicture &&
           hairColumns == other.hairColumns && hairRows == other.hairRows &&
           shadowPicture == other.shadowPicture && packedPicture == other.packedPicture &&
           packedIndex == other.packedIndex;
}

std::shared_ptr<const CharacterAtlas> CharacterAtlas::forSources(const Sources& sources) {
    // Only the latest atlas is remembered, through a weak pointer, so it is freed when its last
    // holder lets go. Asking for sources A, then B, then A again builds A a second time.
    static Sources madeFrom;
    static std::weak_ptr<const CharacterAtlas> made;
    if (auto existing = made.lock(); existing && madeFrom == sources) {
        return existing;
    }
    auto atlas = std::make_shared<const CharacterAtlas>(sources);
    madeFrom = sources;
    made = atlas;
    return atlas;
}

CharacterAtlas::CharacterAtlas(const Sources& sources) {
    Vesk::Profiling::Block block("Character atlas");
    // Either path alone starts the packed load; an empty picture path makes it throw, which leads
    // to cut().
    if (!sources.packedIndex.empty() || !sources.packedPicture.empty()) {
        try {
            loadPacked(sources);
            return;
        } catch (const std::exception& error) {
            // The pictures it was packed from draw the same pixels, only slower to start.
            std::fprintf(stderr, "%s; cutting the character atlas from its pictures instead\n", error.what());
            index = CharacterIndex();
        }
    }
    cut(sources);
}

void CharacterAtlas::loadPacked(const Sources& sources) {
    CharacterIndex packed = CharacterIndex::load(sources.packedIndex);
    if (packed.bodyFrames != CharacterIndex::normalFrames(sources.bodyFrames) ||
        packed.hairColumns != sources.hairColumns || packed.hairRows != sources.hairRows) {
        throw std::runtime_error(sources.packedIndex +
                                 ": packed for other frames than the character's animation names");
    }
    const std::unique_ptr<sf::Image> picture = readPicture(sources.packedPicture);
    if (!picture) {
        throw std::runtime_error(sources.packedPicture +
                                 ": the character atlas picture is missing or does not decode");
    }
    const sf::Vector2u size = picture->getSize();
    // The index holds places in pixels, so a picture of another size would draw the wrong parts.
    if (size != packed.atlasSize) {
        throw std::runtime_error(sources.packedPicture + ": " + std::to_string(size.x) + "x" +
                                 std::to_string(size.y) + " pixels, but its index describes a " +
                                 std::to_string(packed.atlasSize.x) + "x" +
                                 std::to_string(packed.atlasSize.y) + " atlas");
    }
    if (!texture.loadFromImage(*picture)) {
        throw std::runtime_error(sources.packedPicture +
                                 ": no texture of it could be made (the largest this driver makes is " +
                                 std::to_string(sf::Texture::getMaximumSize()) + " pixels a side)");
    }
    // Stored last, so that a throw above leaves no index describing a texture that was not made.
    index = std::move(packed);
}

void CharacterAtlas::cut(const Sources& sources) {
    const std::unique_ptr<sf::Image> body = readPicture(sources.bodyPicture);
    // Clothes frames are named by the body frame they cover, so without a body they are not read.
    const std::unique_ptr<sf::Image> clothes = body ? readPicture(sources.clothesPicture) : nullptr;
    const std::unique_ptr<sf::Image> hair = readPicture(sources.hairPicture);
    const std::unique_ptr<sf::Image> shadow = readPicture(sources.shadowPicture);
    // Holds bare pointers to the images above, which must live until pack() returns.
    CharacterPacker::Pictures pictures;
    pictures.body = body.get();
    pictures.bodyFrames = sources.bodyFrames;
    pictures.clothes = clothes.get();
    pictures.hair = hair.get();
    pictures.hairColumns = sources.hairColumns;
    pictures.hairRows = sources.hairRows;
    pictures.shadow = shadow.get();
    Vesk::Profiling::Block packing("Character atlas: packing");
    sf::Image atlas;
    index = CharacterPacker::pack(pictures, sf::Texture::getMaximumSize(), atlas);
    if (!index.entries.empty() && !texture.loadFromImage(atlas)) {
        // Without a texture no entry may stay, or find() would return pieces of nothing.
        index.entries.clear();
    }
}

sf::IntRect CharacterAtlas::getHairFrame(unsigned column, unsigned row) const {
    // Also keeps hairRows - 1 below from wrapping round at zero.
    if (index.hairFrameSize.x == 0 || index.hairRows == 0) {
        return {};
    }
    const auto w = static_cast<int>(index.hairFrameSize.x);
    const auto h = static_cast<int>(index.hairFrameSize.y);
    // Past the last style the last one is used: with 6 rows of 50 pixels, row 9 becomes row 5 and
    // starts at 250. The column is not limited, so callers keep it in range.
    return {static_cast<int>(column) * w, static_cast<int>(std::min(row, index.hairRows - 1)) * h, w, h};
}

const CharacterAtlas::Piece* CharacterAtlas::find(Layer layer, const sf::IntRect& frame) const {
    return index.find(layer, frame);
}

} // namespace LUM
