#pragma once
// Where another player's character is drawn. Its body (the Physical) takes each reported position as
// it arrives, about eleven times a second and sometimes several at once, and moves by the reported
// speed in the fixed updates in between; drawn as it is, every correction would be a jump and the
// 33 Hz steps would show at any higher frame rate. The drawn place instead runs on with the reported
// speed between updates and frames, and eases each correction in with a time constant of 100 ms,
// walking a large one in rather than leaping.
// Only the picture is smoothed: collisions keep the body's position, which every client shares.

#include "engine/Vector2.hpp"
#include "engine/Vector3.hpp"

namespace LUM {

class RemoteMotion final {
public:
    static constexpr float blendTime = 0.1f;
    static constexpr float fixedStep = 1.0f / 33.0f;
    // A correction is eased in no faster than this share of the reported speed, or than the slowest
    // catch-up speed for a character at rest, so that the drawn step never grows by more than a third.
    static constexpr float catchUpShare = 1.0f / 3.0f;
    static constexpr float slowestCatchUp = 60.0f;
    // A correction this long (a teleport, a join far away) is taken at once instead of being walked.
    static constexpr float snapDistance = 360.0f;

    // One fixed update has moved the body on.
    void stepped();
    // A frame `seconds` after the last one, with the body where physics left it; returns the place
    // to draw.
    Vesk::Math::Vector3 advance(const Vesk::Math::Vector3& body, const Vesk::Math::Vector3& speed,
                                float seconds);

    [[nodiscard]] bool isStarted() const { return started; }
    [[nodiscard]] const Vesk::Math::Vector3& getPosition() const { return drawn; }
    // The drawn place's speed over the last frame, for the walk animation.
    [[nodiscard]] Vesk::Math::Vector2 getSpeed() const { return drawnSpeed; }

private:
    bool started = false;
    // The time since the last fixed update, as the frame loop's accumulator holds it.
    float sinceUpdate = 0.0f;
    Vesk::Math::Vector3 drawn;
    Vesk::Math::Vector2 drawnSpeed;
};

} // namespace LUM
