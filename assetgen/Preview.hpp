#pragma once
// The contact sheet: every generated picture on a checkerboard (so that
// transparency shows), labelled with its file name, size and grid, its frame
// grid marked, followed by two pieces of the world composed from the files.

#include "assetgen/Picture.hpp"

#include <vector>

namespace LUM::AssetGen::Preview {

[[nodiscard]] sf::Image contactSheet(const std::vector<Picture>& pictures);

} // namespace LUM::AssetGen::Preview
