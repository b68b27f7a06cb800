// Allows at most `limit` events within any span of `window`; the rest are
// refused. Times are passed in, so the limit is exact and testable.
#pragma once

#include <chrono>
#include <deque>

namespace LUM::Server {

class RateLimiter final {
public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(unsigned limit, Clock::duration window) : limit(limit), window(window) {}

    // Counts the event and returns true when it is allowed at `now`; a refused
    // event does not count against later ones.
    bool allow(Clock::time_point now) {
        while (!times.empty() && now - times.front() >= window)
            times.pop_front();
        if (times.size() >= limit)
            return false;
        times.push_back(now);
        return true;
    }

private:
    unsigned limit;
    Clock::duration window;
    std::deque<Clock::time_point> times;
};

} // namespace LUM::Server
