// What one connection may send: tokens refilled at `rate` a second, up to
// `burst`. What comes without a token is dropped and counted as excess,
// which drains at half the rate; a sender whose excess passes `tolerance` is
// not catching its breath but flooding. Times are passed in, so that it is
// exact and testable; one thread uses it.
#pragma once

#include <algorithm>
#include <chrono>

namespace LUM::Server {

class TrafficBudget final {
public:
    using Clock = std::chrono::steady_clock;

    TrafficBudget(double rate, double burst, double tolerance, Clock::time_point now)
        : rate(rate), burst(burst), tolerance(tolerance), tokens(burst), at(now) {}

    // Spends `amount` at `now`; false when the budget did not cover it.
    bool spend(double amount, Clock::time_point now) {
        const double elapsed = std::chrono::duration<double>(now - at).count();
        at = now;
        tokens = std::min(burst, tokens + elapsed * rate);
        excess = std::max(0.0, excess - elapsed * rate / 2);
        if (tokens >= amount) {
            tokens -= amount;
            return true;
        }
        excess += amount;
        return false;
    }
    [[nodiscard]] bool isFlooding() const { return excess > tolerance; }
    [[nodiscard]] double getRate() const { return rate; }

private:
    double rate, burst, tolerance;
    double tokens;
    double excess = 0;
    Clock::time_point at;
};

} // namespace LUM::Server
