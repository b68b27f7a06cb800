#include "engine/TimePoint.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace Vesk::Time {

namespace {

// The wall-clock moment that matches steady time zero, taken once, so that every time point of a run
// prints consistently even if the wall clock is adjusted later.
std::int64_t wallOffsetMicros() {
    static const std::int64_t offset = [] {
        using namespace std::chrono;
        const auto wall = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
        const auto steady = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
        return static_cast<std::int64_t>(wall - steady);
    }();
    return offset;
}

} // namespace

std::string TimePoint::toString() const {
    const std::int64_t wall = micros + wallOffsetMicros();
    std::int64_t seconds = wall / 1'000'000;
    std::int64_t fraction = wall % 1'000'000;
    if (fraction < 0) {
        fraction += 1'000'000;
        --seconds;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%06lld", static_cast<long long>(fraction));
    return text;
}

std::ostream& operator<<(std::ostream& out, const TimePoint& point) {
    return out << point.toString();
}

} // namespace Vesk::Time
