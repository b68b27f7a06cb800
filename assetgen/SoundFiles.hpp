#pragma once
// The file names of the sound effects, as the game loads them. They stand
// here only until the shared asset-file header reaches this branch; then the
// effects take their names from it and this header goes.

namespace LUM::AssetGen::SoundFiles {

inline constexpr const char* chopSound = "sfx_chop.ogg";
inline constexpr const char* treeCrackSound = "sfx_tree_crack.ogg";
inline constexpr const char* treeThudSound = "sfx_tree_thud.ogg";
inline constexpr const char* ropeSound = "sfx_rope.ogg";
inline constexpr const char* stepGrassSound = "sfx_step_grass.ogg";
inline constexpr const char* stepSandSound = "sfx_step_sand.ogg";
inline constexpr const char* stepWaterSound = "sfx_step_water.ogg";
inline constexpr const char* jumpSound = "sfx_jump.ogg";
inline constexpr const char* roadSound = "sfx_road.ogg";
inline constexpr const char* chatSound = "sfx_chat.ogg";
inline constexpr const char* hissSound = "sfx_hiss.ogg";

} // namespace LUM::AssetGen::SoundFiles
