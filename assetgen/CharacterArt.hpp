#pragma once
// The player character: one model walking in eight directions, breathing
// at rest and swinging an axe in four, painted into "man.png" and described by
// "man.anim"; its shirt and trousers undyed over every frame ("LUMClothes.png"),
// the hair in three styles of five views ("LUMHair.png"), the colours a player
// can wear ("LUMLooks.png") and the shadow ("LUMmancoll.png"), all in the
// same 180 x 270 frame with the feet at (90, 270).

#include "assetgen/Picture.hpp"

#include <string>
#include <vector>

namespace LUM::AssetGen::Character {

inline constexpr unsigned FrameWidth = 180;
inline constexpr unsigned FrameHeight = 270;
inline constexpr unsigned HairStyles = 3;

struct Sheet {
    std::vector<Picture> pictures;
    std::string animation; // the text of "man.anim"
};

[[nodiscard]] Sheet paint();

} // namespace LUM::AssetGen::Character
