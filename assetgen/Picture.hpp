#pragma once
// One generated picture: its file name, its pixels and the frame grid the game
// cuts it into (1 x 1 for a plain texture), so that the writer, the contact
// sheet and the tests all agree on the layout.

#include <SFML/Graphics/Image.hpp>
#include <string>

namespace LUM::AssetGen {

struct Picture {
    std::string file;
    sf::Image image;
    unsigned columns = 1;
    unsigned rows = 1;
};

// A transparent picture of the given size.
[[nodiscard]] Picture makePicture(const std::string& file, unsigned width, unsigned height,
                                  unsigned columns = 1, unsigned rows = 1);

} // namespace LUM::AssetGen
