// Allows at most `limit` events within any span of `window`; the rest are
// refused. Times are passed in, so the limit is exact and testable.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

namespace LUM::Server {

class RateLimiter final {
public:
    using Clock = std::chrono::steady_clock;

    // The times of the last `limit` events are all it keeps, in a ring made
    // once: every player has three of these, and a queue that grew and shrank
    // block by block with every move left holes in the heap all the while.
    RateLimiter(unsigned limit, Clock::duration window) : window(window), times(limit) {}

    // Counts the event and returns true when it is allowed at `now`; a refused
    // event does not count against later ones.
    bool allow(Clock::time_point now) {
        while (count > 0 && now - times[oldest] >= window) {
            oldest = (oldest + 1) % times.size();
            --count;
        }
        if (count >= times.size())
            return false;
        times[(oldest + count) % times.size()] = now;
        ++count;
        return true;
    }

private:
    Clock::duration window;
    std::vector<Clock::time_point> times;
    std::size_t oldest = 0;
    std::size_t count = 0;
};

} // namespace LUM::Server
