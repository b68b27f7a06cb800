#pragma once
// The arithmetic of the frame loop, kept apart from the window so that it can
// be checked on its own: the fixed-step accumulator, the frame limiter, the
// frame rate shown on F3, the world view's resize rule, the mapping of a click
// to a world point and the camera clamp.

#include <SFML/System/Vector2.hpp>
#include <cstdint>

namespace LUM::FrameMath {

// 1 000 000 / 33 rounded down: the simulation advances in whole steps of this.
inline constexpr std::int64_t stepMicroseconds = 30303;
// Real time beyond this per frame is dropped: after a stall the game slows
// down instead of catching up with a burst of updates.
inline constexpr std::int64_t maxFrameMicroseconds = 50000;
// The world is 256 tiles of 90 units across and down.
inline constexpr float worldSize = 23040.0f;
// The camera looks a little above the character's feet.
inline constexpr float cameraLift = 135.0f;

// Fixed-step bookkeeping: `add` takes one frame's elapsed time (clamped), then
// `takeStep` says whether another update is due and consumes it.
class Accumulator final {
public:
    // Returns the elapsed time actually counted.
    std::int64_t add(std::int64_t elapsedMicroseconds);
    // True while more than one step is banked; each true consumes one step.
    bool takeStep();
    [[nodiscard]] std::int64_t banked() const { return microseconds; }

private:
    std::int64_t microseconds = 0;
};

// The world view after the window was resized to (width, height): it keeps its
// height, takes the window's aspect, and its diagonal is kept in [1000, 4000].
[[nodiscard]] sf::Vector2f resizedWorldView(sf::Vector2f viewSize, unsigned width, unsigned height);

// The world point under a mouse position in window pixels.
[[nodiscard]] sf::Vector2f clickToWorld(sf::Vector2f viewCenter, sf::Vector2f viewSize, sf::Vector2i mouse,
                                        sf::Vector2u windowSize);

// The world view's centre that follows a character at (x, y) without showing
// anything beyond the edges of the map.
[[nodiscard]] sf::Vector2f cameraCenter(sf::Vector2f target, sf::Vector2f viewSize);

// Frames counted over a span of seconds, as a whole rate (0 for no time).
[[nodiscard]] int framesPerSecond(int frames, double seconds);

// The frame limit: frames are spaced at least 1/fps apart. Frames that run
// late (slower than the limit) start at once, and the lost time is not made
// up with a burst of quick frames afterwards.
class FramePacer final {
public:
    // fps 0: no limit.
    explicit FramePacer(int fps = 0);
    // Called once per frame, after it was shown, with the time now on a steady
    // clock; returns how long to sleep before the next frame starts.
    [[nodiscard]] std::int64_t wait(std::int64_t nowMicroseconds);
    [[nodiscard]] int limit() const { return fps; }

private:
    int fps;
    std::int64_t period;
    std::int64_t nextStart = -1;
};

// The frame rate shown on F3: frames counted over real time, refreshed twice a
// second. It reads the real frame times, not the accumulator's clamped ones,
// so a game at 5 frames a second shows 5.
class RateCounter final {
public:
    // One frame that took `microseconds`; true when the rate was refreshed.
    bool frame(std::int64_t microseconds);
    [[nodiscard]] int rate() const { return shown; }

private:
    std::int64_t counted = 0;
    int frames = 0;
    int shown = 0;
};

// One frame's real time, counted by both: the accumulator clamps it, the rate
// takes it as it was.
struct FrameCount {
    std::int64_t counted; // what the accumulator took
    bool rateRefreshed;
};
FrameCount countFrame(std::int64_t realMicroseconds, Accumulator& accumulator, RateCounter& rate);

} // namespace LUM::FrameMath
