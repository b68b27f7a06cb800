/*
 * Works out a character's movement and picture choices from plain values and keeps no state: the
 * last speed, biome and submerged flag are passed in by the caller. Input becomes a wanted
 * velocity, steer moves the current one toward it, and blockAtEdges zeroes what would leave the
 * map. A velocity selects the walk animation, whose name in turn selects the hair frame.
 */
#include "actors/ManMotion.hpp"

#include "engine/Math.hpp"
#include "world/AssetFiles.hpp"

#include <algorithm>
#include <cmath>

namespace LUM::ManMotion {

float topSpeed(float run) {
    return (run * 1.5f + 1.0f) * walkSpeed;
}

// The depth also shows in the picture: Man::addBody cuts one row off the body frame for each unit
// below 0, so standing at -45 hides the bottom 45 rows.
float floorHeight(unsigned biome) {
    switch (biome) {
    case ShWater:
        return -45.0f;
    case DeWater:
        return -180.0f;
    case Desert:
    case Beach:
        return -5.0f;
    default:
        return 0.0f;
    }
}

bool isSubmerged(bool wasSubmerged, unsigned biome, float z) {
    if (!isWater(biome)) {
        return false;
    }
    return wasSubmerged ? z <= submersionDepth : z < submersionDepth;
}

float fall(float vz, float dt) {
    const double v = vz;
    return static_cast<float>(v + (fallTerminalSpeed - v) * static_cast<double>(dt));
}

Vesk::Math::Vector2 wantedDirection(float up, float down, float left, float right, float maxSpeed) {
    Vesk::Math::Vector2 d{right - left, down - up};
    // Only longer vectors are shortened, so a half-pressed input stays slow. Right and down both
    // at 1 give (1, 1), which becomes about (0.71, 0.71).
    if (d.getLengthSquared() > 1.0f) {
        d = d.getNormalized();
    }
    return d * maxSpeed;
}

Vesk::Math::Vector2 steer(Vesk::Math::Vector2 speed, Vesk::Math::Vector2 wanted, float dt, float maxSpeed) {
    // With dt 0.02 the step covers 0.16 of the gap, so 0 moves to 43.2 when 270 is wanted. A dt
    // above 0.125 overshoots the wanted speed, and the clamps bound the result.
    speed += (wanted - speed) * (dt * 8.0f);
    speed.x = std::clamp(speed.x, -maxSpeed, maxSpeed);
    speed.y = std::clamp(speed.y, -maxSpeed, maxSpeed);
    return speed;
}

// Each axis is tested by itself, so a character pushing diagonally against an edge still slides
// along it.
Vesk::Math::Vector2 blockAtEdges(Vesk::Math::Vector2 speed, Tile tile, unsigned width, unsigned height) {
    if (speed.y < 0 && isOutside({tile.x, tile.y - 1}, width, height)) {
        speed.y = 0;
    }
    if (speed.y > 0 && isOutside({tile.x, tile.y + 1}, width, height)) {
        speed.y = 0;
    }
    if (speed.x < 0 && isOutside({tile.x - 1, tile.y}, width, height)) {
        speed.x = 0;
    }
    if (speed.x > 0 && isOutside({tile.x + 1, tile.y}, width, height)) {
        speed.x = 0;
    }
    return speed;
}

const char* musicFor(unsigned biome, unsigned lastBiome) {
    if (biome == Desert && lastBiome != Desert) {
        return AssetFiles::desertMusic;
    }
    if (biome == Grass && lastBiome == Desert) {
        return AssetFiles::grassMusic;
    }
    return nullptr;
}

std::string chooseAnimation(Vesk::Math::Vector2 speed) {
    if (speed.getLengthSquared() <= walkSpeed) {
        return "Idle";
    }
    const float a = speed.getAngle();
    const float r = Vesk::Math::degToRad(27.0f);
    const float h = 1.570795f;
    const float pi = 3.14159f;
    std::string name;
    // The vertical and horizontal ranges overlap by 36 degrees, which yields the diagonal names:
    // 45 degrees is both Down and Right, giving "DownRight", while 10 degrees is only "Right".
    if (r - pi < a && a < -r) {
        name = "Up";
    } else if (r < a && a < pi - r) {
        name = "Down";
    }
    if (a < -h - r || a > h + r) {
        name += "Left";
    } else if (r - h < a && a < h - r) {
        name += "Right";
    }
    return name;
}

float animationTime(Vesk::Math::Vector2 speed, float dt) {
    return speed.getLengthSquared() > 300.0f ? dt * 3.0f : dt;
}

const char* chopAnimation(Vesk::Math::Vector2 toTree) {
    if (std::abs(toTree.x) > std::abs(toTree.y)) {
        return toTree.x > 0 ? "ChopRight" : "ChopLeft";
    }
    return toTree.y > 0 ? "ChopDown" : "ChopUp";
}

HairFrame hairFrame(const std::string& name) {
    if (name == "Idle" || name == "Down" || name == "ChopDown") {
        return {0, false, true};
    }
    if (name == "Up" || name == "ChopUp") {
        return {4, false, true};
    }
    if (name == "Right" || name == "ChopRight") {
        return {2, false, true};
    }
    if (name == "Left" || name == "ChopLeft") {
        return {2, true, true};
    }
    // The exact names must be tested first: "Up" also starts with "Up" and would get the diagonal
    // column 3 instead of 4.
    if (name.starts_with("Up")) {
        return {3, name == "UpLeft", true};
    }
    if (name.starts_with("Down")) {
        return {1, name == "DownLeft", true};
    }
    return {};
}

} // namespace LUM::ManMotion
