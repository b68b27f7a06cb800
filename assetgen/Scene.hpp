#pragma once
// A piece of the world composed from the generated files exactly as the game
// lays them out (ground frames picked by the border rules, roads by their
// shapes, trees and cacti stacked at their origins, the character with hair
// and shadow), so the contact sheet shows whether everything joins.

#include "assetgen/Picture.hpp"

#include <vector>

namespace LUM::AssetGen::Scene {

// The tiles from (left, top), columns x rows of them, of the map among
// `pictures`; throws when a file the scene needs is missing.
[[nodiscard]] Picture compose(const std::vector<Picture>& pictures, int left, int top, int columns, int rows,
                              bool withRoads);

} // namespace LUM::AssetGen::Scene
