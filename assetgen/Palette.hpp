/*
 * Holds the colours as constants: ramps that painters index by brightness, one outline colour, and
 * lists of tints for the parts painted in the neutral ramp. A ramp is reached through Ramp::at or
 * Ramp::dithered with a brightness from 0 to 1, or by index where a painter wants one exact shade.
 * Order matters therefore, and inserting a shade moves what both ways return. The ramps are built
 * at program start, since a Ramp keeps its shades in a vector.
 */
#pragma once
// The game's shared palette: every material's ramp, darkest first. Hues lean
// warm in the light and cool in the shadow, lit from the top left.

#include "assetgen/Ramp.hpp"

#include <array>

namespace LUM::AssetGen::Palette {

// Six shades put brightness 0.5 at position 2.5, which Ramp::at rounds up to index 3, {84, 160,
// 56}. From first to last, red climbs by 138 and blue by only 52, which is how the light end turns
// warm.
inline const Ramp grass{{28, 74, 40},  {40, 102, 44},  {58, 132, 48},
                        {84, 160, 56}, {122, 186, 70}, {166, 208, 92}};
inline const Ramp forestLeaf{{18, 46, 38},  {26, 70, 46},  {38, 98, 52},
                             {58, 128, 58}, {92, 158, 66}, {140, 190, 84}};
inline const Ramp sand{{150, 112, 70}, {184, 146, 92}, {210, 176, 116}, {228, 200, 140}, {242, 222, 170}};
inline const Ramp beachSand{
    {168, 136, 96}, {202, 172, 124}, {226, 202, 150}, {240, 222, 176}, {250, 240, 206}};
// Only three shades, so Ramp::at changes shade at 0.25 and 0.75. The lightest lies close to the
// darkest of beachSand.
inline const Ramp wetSand{{120, 100, 80}, {146, 124, 96}, {170, 146, 112}};
inline const Ramp deepWater{{14, 28, 76}, {20, 42, 102}, {28, 58, 128}, {40, 78, 152}, {70, 112, 180}};
// Lighter than deepWater at every index, so the same brightness still tells the two depths apart.
inline const Ramp shallowWater{
    {36, 96, 150}, {46, 120, 172}, {60, 146, 192}, {86, 174, 208}, {140, 206, 224}};
// Starts just above the lightest shallowWater shade, so foam stands out on it even in its own
// shadow.
inline const Ramp foam{{170, 214, 228}, {214, 238, 244}, {248, 252, 252}};
inline const Ramp earth{{54, 36, 28}, {82, 56, 38}, {112, 80, 52}, {142, 106, 70}};
inline const Ramp bark{{40, 26, 22}, {62, 40, 30}, {88, 58, 40}, {116, 80, 54}, {146, 104, 70}};
// Begins about where bark ends, which keeps cut wood apart from the trunk.
inline const Ramp wood{{150, 108, 62}, {190, 146, 92}, {222, 184, 126}, {240, 212, 160}};
// The road painter takes indices 0, 2 and 4 directly and operator[] checks no bounds, so this ramp
// needs at least five shades.
inline const Ramp stone{{60, 58, 66},    {88, 86, 94},    {120, 116, 122},
                        {156, 150, 150}, {192, 186, 178}, {224, 218, 204}};
inline const Ramp cactus{{22, 60, 42}, {36, 90, 52}, {56, 122, 62}, {86, 154, 74}, {130, 186, 96}};
inline const Ramp snake{{30, 40, 18}, {58, 74, 28}, {92, 112, 40}, {134, 148, 58}, {182, 186, 96}};
inline const Ramp skin{{96, 54, 40}, {150, 90, 64}, {200, 134, 98}, {234, 176, 136}, {250, 210, 176}};
inline const Ramp tunic{{60, 24, 34}, {104, 36, 44}, {150, 52, 52}, {194, 80, 64}, {226, 124, 90}};
inline const Ramp trousers{{28, 30, 52}, {42, 48, 80}, {60, 70, 108}, {84, 98, 136}};
inline const Ramp leather{{34, 22, 18}, {60, 38, 28}, {92, 60, 40}, {124, 86, 56}};
inline const Ramp hair{{40, 22, 14}, {70, 40, 22}, {106, 64, 32}, {146, 96, 48}, {186, 134, 70}};
inline const Ramp metal{{50, 56, 68}, {94, 104, 120}, {150, 160, 174}, {204, 212, 222}, {244, 248, 252}};
inline const Ramp gold{{96, 58, 20}, {150, 100, 32}, {202, 150, 48}, {236, 200, 90}, {252, 236, 160}};
inline const Ramp uiWood{{36, 22, 16}, {62, 40, 26}, {94, 62, 38}, {128, 88, 52}, {164, 120, 72}};

inline const sf::Color outline{22, 16, 20};

// Clothes and hair are painted once in this neutral ramp and coloured in the game by one of the
// looks below, each the light shade of its material: the ramp's shading darkens it towards the shadow.
inline const Ramp undyed{{70, 68, 74}, {112, 110, 114}, {158, 156, 158}, {206, 204, 202}, {246, 244, 240}};

// The outer pair of braces belongs to the array inside std::array. The count must follow the list:
// a larger count would fill the rest with opaque black.
inline const std::array<sf::Color, 10> shirtLooks{{{226, 86, 70},
                                                   {76, 124, 214},
                                                   {90, 176, 76},
                                                   {238, 204, 84},
                                                   {156, 96, 198},
                                                   {240, 144, 62},
                                                   {64, 184, 178},
                                                   {238, 234, 222},
                                                   {234, 124, 164},
                                                   {84, 80, 92}}};
// The first look equals the lightest shade of the hair ramp.
inline const std::array<sf::Color, 7> hairLooks{{{186, 134, 70},
                                                 {62, 52, 50},
                                                 {116, 72, 40},
                                                 {244, 214, 120},
                                                 {214, 96, 44},
                                                 {204, 204, 210},
                                                 {150, 70, 60}}};
inline const std::array<sf::Color, 4> trouserLooks{
    {{96, 112, 166}, {136, 98, 64}, {74, 74, 84}, {124, 136, 82}}};

} // namespace LUM::AssetGen::Palette
