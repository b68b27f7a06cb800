/*
 * Measures time as differences between ClockImpl readings; restart uses one reading as both end
 * and new start, so successive laps lose nothing.
 */
#include "engine/Clock.hpp"

namespace Vesk::Time {

std::int64_t Clock::restart() {
    const TimePoint now = ClockImpl::now();
    const std::int64_t elapsed = now - started;
    started = now;
    return elapsed;
}

std::int64_t Clock::getElapsed() const {
    return ClockImpl::now() - started;
}

} // namespace Vesk::Time
