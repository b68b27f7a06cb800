/*
 * Does the timing and view arithmetic of the frame loop on plain numbers, in microseconds and
 * world units. Each frame's real time goes through countFrame() into both the accumulator, which
 * releases fixed steps, and the rate counter, while the pacer works from absolute clock readings.
 * The view functions keep no state.
 */
#include "app/FrameMath.hpp"

#include <algorithm>
#include <cmath>

namespace LUM::FrameMath {

std::int64_t Accumulator::add(std::int64_t elapsedMicroseconds) {
    const std::int64_t counted = std::clamp<std::int64_t>(elapsedMicroseconds, 0, maxFrameMicroseconds);
    microseconds += counted;
    return counted;
}

bool Accumulator::takeStep() {
    // With 50000 banked, one step leaves 19697; another 50000 makes 69697, which yields two steps
    // and leaves 9091 for later.
    if (microseconds <= stepMicroseconds)
        return false;
    microseconds -= stepMicroseconds;
    return true;
}

sf::Vector2f resizedWorldView(sf::Vector2f viewSize, unsigned width, unsigned height) {
    if (width == 0 || height == 0)
        return viewSize; // a minimised window has no aspect to follow
    sf::Vector2f size(viewSize.y * static_cast<float>(width) / static_cast<float>(height), viewSize.y);
    // Scaling both sides by one factor keeps the aspect: 300 by 400 has diagonal 500 and becomes
    // 600 by 800.
    const float diagonal = std::hypot(size.x, size.y);
    if (diagonal < 1000.0f)
        size *= 1000.0f / diagonal;
    else if (diagonal > 4000.0f)
        size *= 4000.0f / diagonal;
    return size;
}

sf::Vector2f clickToWorld(sf::Vector2f viewCenter, sf::Vector2f viewSize, sf::Vector2i mouse,
                          sf::Vector2u windowSize) {
    const float w = windowSize.x ? static_cast<float>(windowSize.x) : 1.0f;
    const float h = windowSize.y ? static_cast<float>(windowSize.y) : 1.0f;
    // A view of 1600 by 1200 centred on (11520, 11520) in an 800 by 600 window maps pixel (0, 0)
    // to (10720, 10920).
    return {viewCenter.x - viewSize.x / 2 + static_cast<float>(mouse.x) / w * viewSize.x,
            viewCenter.y - viewSize.y / 2 + static_cast<float>(mouse.y) / h * viewSize.y};
}

namespace {
// Like std::clamp, but a view wider than the world centres on the low bound
// instead of being undefined.
float clampAxis(float value, float half) {
    return std::max(half, std::min(value, worldSize - half));
}
} // namespace

sf::Vector2f cameraCenter(sf::Vector2f target, sf::Vector2f viewSize) {
    return {clampAxis(target.x, viewSize.x / 2), clampAxis(target.y - cameraLift, viewSize.y / 2)};
}

int framesPerSecond(int frames, double seconds) {
    return seconds > 0 ? static_cast<int>(std::lround(frames / seconds)) : 0;
}

} // namespace LUM::FrameMath

namespace LUM::FrameMath {

// The period reads this->fps, already clamped, so fps must stay declared before period. 60 gives
// 16666.
FramePacer::FramePacer(int fps) : fps(std::max(fps, 0)), period(this->fps > 0 ? 1000000 / this->fps : 0) {}

std::int64_t FramePacer::wait(std::int64_t nowMicroseconds) {
    if (period == 0)
        return 0;
    if (nextStart < 0 || nowMicroseconds >= nextStart) {
        // On time or late: the next frame is due one period from now.
        nextStart = nowMicroseconds + period;
        return 0;
    }
    const std::int64_t sleep = nextStart - nowMicroseconds;
    // Advancing from the due time, not from now, keeps an inexact sleep from shifting later
    // frames.
    nextStart += period;
    return sleep;
}

bool RateCounter::frame(std::int64_t microseconds) {
    counted += std::max<std::int64_t>(microseconds, 0);
    ++frames;
    if (counted < 500000)
        return false;
    shown = framesPerSecond(frames, static_cast<double>(counted) / 1e6);
    counted = 0;
    frames = 0;
    return true;
}

FrameCount countFrame(std::int64_t realMicroseconds, Accumulator& accumulator, RateCounter& rate) {
    const std::int64_t counted = accumulator.add(realMicroseconds);
    return {counted, rate.frame(realMicroseconds)};
}

} // namespace LUM::FrameMath
