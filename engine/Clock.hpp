#pragma once
// A stopwatch on the monotonic clock, counting signed 64-bit microseconds since construction or the
// last restart().

#include "engine/ClockImpl.hpp"
#include "engine/TimePoint.hpp"

#include <cstdint>

namespace Vesk::Time {

class Clock final {
public:
    Clock() : started(ClockImpl::now()) {}

    // Microseconds since the last restart (or construction); starts counting anew.
    std::int64_t restart();
    [[nodiscard]] std::int64_t getElapsed() const;

private:
    TimePoint started;
};

} // namespace Vesk::Time
