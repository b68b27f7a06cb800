#pragma once
// Where each painted frame of the character pictures lies in their packed atlas, and what the atlas was
// cut from. The asset generator writes it beside the atlas picture, so that the client loads one picture
// and this index instead of decoding every character picture and cutting and packing it at each start.
//
// The file is little-endian binary: a signature and version, the atlas size, the body frames and the
// hair grid the atlas was cut for, the hair frame and shadow frame, every piece, and a CRC-32 of all that
// comes before it. A file that is missing, short, damaged or describes pieces outside the atlas is
// refused with an exception naming the file and the fault.

#include <SFML/Graphics/Rect.hpp>
#include <SFML/System/Vector2.hpp>
#include <string>
#include <vector>

namespace Vesk {
class Animation;
}

namespace LUM {

enum class CharacterLayer : unsigned { Shadow, Body, Shirt, Trousers, Hair };

class CharacterIndex final {
public:
    // The painted part of one frame: where it lies in the atlas, and where its top left lies in the
    // frame it was cut from.
    struct Piece {
        sf::IntRect atlas;
        sf::Vector2i offset;

        bool operator==(const Piece& other) const = default;
    };
    // A frame is found by its layer and its rectangle in the layer's own picture (for the clothes, the
    // body frame they go over).
    struct Entry {
        CharacterLayer layer;
        sf::IntRect frame;
        Piece piece;

        bool operator==(const Entry& other) const = default;
    };

    sf::Vector2u atlasSize;
    // What the atlas was cut for: a client whose animation names other frames, or another hair grid,
    // cannot draw from it.
    std::vector<sf::IntRect> bodyFrames; // in order, each once
    unsigned hairColumns = 0;
    unsigned hairRows = 0;
    sf::Vector2u hairFrameSize; // zero without a hair picture
    sf::IntRect shadowFrame;    // empty without a shadow picture
    std::vector<Entry> entries; // in order of layer and frame

    // The body frames as an animation lists them (any order, repeats allowed), as the index keeps them.
    [[nodiscard]] static std::vector<sf::IntRect> normalFrames(std::vector<sf::IntRect> frames);
    // Every frame of every sequence of `animation`, as the index keeps them.
    [[nodiscard]] static std::vector<sf::IntRect> animationFrames(const Vesk::Animation& animation);

    // Sorts the entries so that find() can search them.
    void sortEntries();
    // The piece of `frame` of `layer`; null when the frame is unknown or paints nothing.
    [[nodiscard]] const Piece* find(CharacterLayer layer, const sf::IntRect& frame) const;

    // Writes the index to `path`; throws naming the file when it cannot.
    void save(const std::string& path) const;
    // Reads the index in `path`; throws naming the file and what is wrong with it.
    [[nodiscard]] static CharacterIndex load(const std::string& path);

    bool operator==(const CharacterIndex& other) const = default;
};

} // namespace LUM
