#pragma once
// A moment on the monotonic clock, in microseconds; it prints as the local date and time it corresponds to.

#include <cstdint>
#include <ostream>
#include <string>

namespace Vesk::Time {

class TimePoint final {
public:
    constexpr TimePoint() = default;
    constexpr explicit TimePoint(std::int64_t micros) : micros(micros) {}

    [[nodiscard]] constexpr std::int64_t getMicroseconds() const { return micros; }
    // "2026-12-18 10:04:05.123456" in local time.
    [[nodiscard]] std::string toString() const;

    [[nodiscard]] constexpr std::int64_t operator-(const TimePoint& other) const {
        return micros - other.micros;
    }
    [[nodiscard]] constexpr auto operator<=>(const TimePoint&) const = default;

private:
    std::int64_t micros = 0;
};

std::ostream& operator<<(std::ostream& out, const TimePoint& point);

} // namespace Vesk::Time
