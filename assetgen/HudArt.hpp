#pragma once
// The heads-up display pictures: the button and slot sheet, the toolbar frame
// they sit on, the minimap's round mask and ring, and the heading arrow.

#include "assetgen/Picture.hpp"

#include <vector>

namespace LUM::AssetGen::Hud {

// "GUI_spritesheet.png" (16 frames of 32 x 32: for each of five buttons a
// pressed, a hovered and a normal look, then the slot), "GUI_new_frame.png"
// (600 x 48), "MapMask.png" (175 x 175), "minimapoverlay.png" (177 x 177) and
// "arrowSilver_right.png" (pointing to +x).
[[nodiscard]] std::vector<Picture> paint();

} // namespace LUM::AssetGen::Hud
