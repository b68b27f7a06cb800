#include "actors/RemoteMotion.hpp"

#include <algorithm>
#include <cmath>

namespace LUM {

namespace {
// Below this the drawn place is where the body is, so a character at rest ends exactly on its report.
constexpr float settledDistance = 0.01f;
} // namespace

void RemoteMotion::stepped() {
    sinceUpdate = std::max(0.0f, sinceUpdate - fixedStep);
}

Vesk::Math::Vector3 RemoteMotion::advance(const Vesk::Math::Vector3& body, const Vesk::Math::Vector3& speed,
                                          float seconds) {
    seconds = std::max(0.0f, seconds);
    sinceUpdate = std::min(sinceUpdate + seconds, fixedStep);
    // Where the body will be by the time of this frame, between its fixed updates.
    const Vesk::Math::Vector3 target = body + speed * sinceUpdate;
    if (!started) {
        started = true;
        drawn = target;
        drawnSpeed = speed;
        return drawn;
    }
    const Vesk::Math::Vector3 before = drawn;
    // Run on with the reported speed, then take a share of what is left of the corrections.
    const Vesk::Math::Vector3 predicted = drawn + speed * seconds;
    const Vesk::Math::Vector3 error = target - predicted;
    if (error.getLengthSquared() > snapDistance * snapDistance) {
        drawn = target;
    } else {
        Vesk::Math::Vector3 correction = error * (1.0f - std::exp(-seconds / blendTime));
        // A large correction (the first of a late burst) is walked in, a little faster than the
        // character goes, rather than shown as a leap.
        const float limit = std::max(catchUpShare * speed.getLength(), slowestCatchUp) * seconds;
        if (correction.getLengthSquared() > limit * limit) {
            correction *= limit / correction.getLength();
        }
        drawn = predicted + correction;
    }
    if (drawn.distanceSquared(target) < settledDistance * settledDistance) {
        drawn = target;
    }
    if (seconds > 0.0f) {
        drawnSpeed = Vesk::Math::Vector2((drawn - before).x, (drawn - before).y) / seconds;
    }
    return drawn;
}

} // namespace LUM
