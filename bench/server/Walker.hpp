// How a bot moves: at walking speed in one of the eight keyboard directions, on for a while, then a
// turn or a pause, as a player at a keyboard does. Each change of direction or a stop is one change
// of speed, so the stream a bot sends has the same mix of steady moves and speed changes as real
// play. With a map it keeps to walkable land (anything but deep water); without one it keeps inside
// a square around its start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace LUM::LoadBot {

// Which tiles of the world a player can walk on, read from the map picture (one pixel per tile).
class WalkMap final {
public:
    static constexpr float tileSize = 90.0f;

    // Throws std::runtime_error naming the file when it cannot be read or holds no walkable tile.
    explicit WalkMap(const std::string& picturePath);

    [[nodiscard]] bool isWalkable(float x, float y) const;
    // The centre of the walkable tile numbered `n` (0 to count - 1), counting row by row.
    [[nodiscard]] std::pair<float, float> walkableTile(std::size_t n) const;
    [[nodiscard]] std::size_t walkableCount() const { return walkable.size(); }

private:
    unsigned width = 0;
    unsigned height = 0;
    std::vector<bool> land;
    std::vector<std::uint32_t> walkable;
};

class Walker final {
public:
    static constexpr float walkSpeed = 270.0f;

    // Starts at (x, y), standing. `map` (not owned) may be null: then the walker keeps within
    // `roam` world units of (homeX, homeY) on each axis.
    Walker(float x, float y, float homeX, float homeY, const WalkMap* map, float roam, std::uint32_t seed);

    // Advances to `now` (microseconds); returns true when the speed changed at this step.
    bool step(std::int64_t now);

    [[nodiscard]] float getX() const { return x; }
    [[nodiscard]] float getY() const { return y; }
    [[nodiscard]] float getSpeedX() const { return vx; }
    [[nodiscard]] float getSpeedY() const { return vy; }

private:
    [[nodiscard]] bool canStand(float px, float py) const;
    [[nodiscard]] std::uint32_t random();
    // Chooses the next stretch: a pause or a direction that leads onto walkable ground.
    void choose(std::int64_t now);

    float x, y;
    float homeX, homeY;
    const WalkMap* map;
    float roam;
    std::uint32_t state;
    float vx = 0, vy = 0;
    std::int64_t last = -1;
    std::int64_t stretchEnds = 0;
};

} // namespace LUM::LoadBot
