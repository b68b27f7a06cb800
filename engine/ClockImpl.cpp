/*
 * Reads the steady clock in whole microseconds from that clock's own epoch, so a single reading is
 * no date.
 */
#include "engine/ClockImpl.hpp"

#include <chrono>

namespace Vesk::Time {

TimePoint ClockImpl::now() {
    using namespace std::chrono;
    return TimePoint(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace Vesk::Time
