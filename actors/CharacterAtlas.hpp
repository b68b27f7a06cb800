#pragma once
// Every picture a character is drawn from (its shadow, body, shirt, trousers and hair) in one texture,
// each frame cut to the pixels it paints. A character then draws all of its layers in one call from one
// texture, and a crowd spends no fill on the clear margins of its frames, which are most of each frame.
//
// Built once from the source pictures and shared by every character drawn from the same ones; the
// pictures are read from their files and none is kept whole. A frame
// is found again by the layer and the rectangle it has in its own picture. Main thread only (it makes
// a texture).

#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/System/Vector2.hpp>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace LUM {

class CharacterAtlas final {
public:
    enum class Layer : unsigned { Shadow, Body, Shirt, Trousers, Hair };

    // The painted part of one frame: where it lies in the atlas, and where its top left lies in the
    // frame it was cut from.
    struct Piece {
        sf::IntRect atlas;
        sf::Vector2i offset;
    };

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
    [[nodiscard]] const sf::IntRect& getShadowFrame() const { return shadowFrame; }

private:
    using Key = std::tuple<unsigned, int, int, int, int>;
    struct Entry {
        Key key;
        Piece piece;
    };

    std::vector<Entry> entries; // sorted by key
    sf::Texture texture;
    sf::Vector2u hairFrameSize;
    unsigned hairRows = 0;
    sf::IntRect shadowFrame;
};

} // namespace LUM
