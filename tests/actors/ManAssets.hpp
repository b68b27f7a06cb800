#pragma once
// The body picture and the animation file a Man loads from its working
// directory, written for tests and benchmarks: one solid red 180 x 270 frame
// (feet at its bottom centre) under every animation name the Man picks.

#include <SFML/Graphics/Image.hpp>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace LUM::Testing {

inline bool writeManAnimation(const std::filesystem::path& dir) {
    sf::Image body;
    body.create(180, 270, sf::Color::Red);
    if (!body.saveToFile((dir / "man.png").string())) {
        return false;
    }
    std::ofstream anim(dir / "man.anim");
    anim << R"({"texture": "man.png", "animations": {)";
    const char* names[] = {"Idle",   "Up",       "Down",    "Left",     "Right",
                           "UpLeft", "DownLeft", "UpRight", "DownRight"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        anim << (i ? "," : "") << '"' << names[i]
             << R"(": {"secondsPerFrame": 0.25, "frames": [[0, 0, 180, 270], [0, 0, 180, 270]]})";
    }
    anim << "}}";
    return static_cast<bool>(anim);
}

} // namespace LUM::Testing
