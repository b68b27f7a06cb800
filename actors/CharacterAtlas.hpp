#pragma once
// Every picture a character is drawn from (its shadow, body, shirt, trousers and hair) in one texture,
// each frame cut to the pixels it paints. A character then draws all of its layers in one call from one
// texture, and a crowd spends no fill on the clear margins of its frames, which are most of each frame.
//
// Loaded from the atlas picture and index the asset generator packed, or, where those are missing, damaged
// or packed for other frames, cut from the source pictures by the same rules (saying why on stderr), so
// that assets written without a packed atlas still draw. Shared by every character drawn from the same
// sources; no picture is kept whole. A frame is found again by the layer and the rectangle it has in its
// own picture. Main thread only (it makes a texture).

#include "world/CharacterIndex.hpp"

#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <memory>
#include <string>
#include <vector>

namespace LUM {

class CharacterAtlas final {
public:
    using Layer = CharacterLayer;
    using Piece = CharacterIndex::Piece;

    // What a character is drawn from; any of them may be missing (an empty path, a picture that is not
    // there, a null pointer). The clothes picture holds the shirt
    // over the body's frames and the trousers one body picture's width to the right, so a shirt or
    // trousers frame is named by the body frame it goes over.
    struct Sources {
        std::string bodyPicture;
        std::vector<sf::IntRect> bodyFrames;
        std::string clothesPicture;
        // The hair picture is a grid of equal frames, one column per view and one row per style.
        std::string hairPicture;
        unsigned hairColumns = 1;
        unsigned hairRows = 1;
        // The shadow is the whole picture.
        std::string shadowPicture;
        // The atlas packed ahead from these pictures, and its index; when both are empty it is cut from
        // the pictures.
        std::string packedPicture;
        std::string packedIndex;

        bool operator==(const Sources& other) const;
    };

    // The atlas for these sources: the one already made while anyone still holds it, else a new one.
    [[nodiscard]] static std::shared_ptr<const CharacterAtlas> forSources(const Sources& sources);

    explicit CharacterAtlas(const Sources& sources);

    // The painted part of `frame` (its rectangle in the layer's own picture; for the clothes, the body
    // frame it goes over); null when the frame is unknown or paints nothing.
    [[nodiscard]] const Piece* find(Layer layer, const sf::IntRect& frame) const;
    [[nodiscard]] const sf::Texture& getTexture() const { return texture; }
    // The hair frame at (column, row) of the hair picture's grid, the row kept within the styles there
    // are; empty without a hair picture.
    [[nodiscard]] sf::IntRect getHairFrame(unsigned column, unsigned row) const;
    // The whole shadow picture; empty without one.
    [[nodiscard]] const sf::IntRect& getShadowFrame() const { return index.shadowFrame; }

private:
    // Throws naming the file at fault when the packed atlas cannot serve these sources.
    void loadPacked(const Sources& sources);
    void cut(const Sources& sources);

    CharacterIndex index;
    sf::Texture texture;
};

} // namespace LUM
