#pragma once
// The game's sound effects, synthesised from noise, filters and damped
// resonances: the axe, the falling tree, the rope, footsteps on three
// grounds, the jump, a road tile laid, the chat blip and the snake's hiss.
// Each is mono at 44.1 kHz, shorter than a second and a half, faded in and
// out so it never clicks, and brought to its own peak level below clipping.

#include "assetgen/Songs.hpp"

#include <vector>

namespace LUM::AssetGen::Effects {

// Every effect, named by its file, in a fixed order.
[[nodiscard]] std::vector<Songs::Track> render();

} // namespace LUM::AssetGen::Effects
