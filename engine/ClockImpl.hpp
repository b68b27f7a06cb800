#pragma once
// The time source of every engine clock: monotonic microseconds (steady, never jumps with the wall clock).

#include "engine/TimePoint.hpp"

namespace Vesk::Time {

class ClockImpl final {
public:
    ClockImpl() = delete;
    [[nodiscard]] static TimePoint now();
};

} // namespace Vesk::Time
