#pragma once
// The folder of generated assets the tests read: the build's asset folder
// when the build generated it, otherwise a temporary folder the generator is
// run into once per test process (and removed at exit).

#include <SFML/Graphics/Image.hpp>
#include <string>

namespace LUM::AssetGen::Testing {

[[nodiscard]] const std::string& assetDir();
[[nodiscard]] std::string assetPath(const std::string& file);
// Loads a generated picture; fails the calling test when it cannot.
[[nodiscard]] sf::Image loadPicture(const std::string& file);

} // namespace LUM::AssetGen::Testing
