#pragma once
// Named frame sequences over one texture, each advancing on its own clock and looping.
//
// The animation file is JSON:
//   {
//     "texture": "man.png",                      picture file, relative to the animation file's folder
//     "animations": {
//       "Idle": {"secondsPerFrame": 0.25,        positive: how long each frame shows
//                "frames": [[0, 0, 90, 270],     one or more rectangles [left, top, width, height]
//                           [90, 0, 90, 270]]},  in texture pixels, inside the picture
//       ...
//     }
//   }
// A file that does not parse, or whose values are missing, mistyped or out of range, is refused with a
// message on stderr naming the file and the value.

#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Vesk {

class Animation final {
public:
    struct Sequence {
        float secondsPerFrame = 0.0f;
        std::vector<sf::IntRect> frames;
        float elapsed = 0.0f; // into the current frame
        std::size_t current = 0;
    };

    // What loading keeps of the picture: a texture to draw from, or only its size, which the frames are
    // checked against, for a caller that draws the frames from pictures of its own.
    enum class Picture { Texture, SizeOnly };

    // Returns false and keeps the previous contents when the file or its texture fails.
    bool loadFromFile(const std::string& path, Picture keep = Picture::Texture);

    // Advances the named sequence; an unknown name does nothing.
    void update(const std::string& name, float seconds);
    // Back to the first frame of the named sequence, at its start; an unknown name does nothing.
    void restart(const std::string& name);
    // Puts the named sequence's current frame (texture and rectangle) on the sprite; an unknown name
    // leaves the sprite as it is.
    void apply(const std::string& name, sf::Sprite& sprite) const;

    [[nodiscard]] bool has(const std::string& name) const { return sequences.count(name) != 0; }
    // The current frame index of the named sequence (0 for an unknown name).
    [[nodiscard]] std::size_t getFrame(const std::string& name) const;
    [[nodiscard]] const Sequence* getSequence(const std::string& name) const;
    // Null when loaded with Picture::SizeOnly.
    [[nodiscard]] const sf::Texture* getTexture() const { return texture.get(); }
    // The picture the frames are cut from, as the file names it from the file's folder.
    [[nodiscard]] const std::string& getPicturePath() const { return picturePath; }
    // Every sequence by name.
    [[nodiscard]] const std::map<std::string, Sequence>& getSequences() const { return sequences; }

private:
    std::shared_ptr<const sf::Texture> texture;
    std::string picturePath;
    std::map<std::string, Sequence> sequences;
};

} // namespace Vesk
