// Which other servers of the world are alive, judged by what they say on the
// bus: every server speaks (a heartbeat at least) several times within
// `silence`, and one that stays silent longer is gone, as after a SIGKILL;
// its players are then to be told as quit. While this server's own link is
// down it hears nobody, which says nothing about the others: nobody is judged
// then, and after the link comes back everyone has `silence` again to speak.
//
// Pure bookkeeping with the time given by the caller; not thread-safe (one
// loop owns it).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace LUM::Server {

class ServerRoster final {
public:
    using Clock = std::chrono::steady_clock;

    explicit ServerRoster(std::chrono::milliseconds silence) : silence(silence) {}

    // `origin` spoke at `now`; returns true when it is new (or back).
    bool heard(std::uint32_t origin, Clock::time_point now) {
        return last.insert_or_assign(origin, now).second;
    }
    // `origin` said goodbye: it is gone without waiting.
    void forget(std::uint32_t origin) { last.erase(origin); }
    void linkDown() { down = true; }
    void linkUp(Clock::time_point now) {
        down = false;
        for (auto& [origin, time] : last)
            time = std::max(time, now);
    }
    // The servers silent for longer than `silence` at `now`, each told once and forgotten.
    std::vector<std::uint32_t> sweep(Clock::time_point now) {
        std::vector<std::uint32_t> gone;
        if (down)
            return gone;
        for (auto at = last.begin(); at != last.end();) {
            if (now - at->second > silence) {
                gone.push_back(at->first);
                at = last.erase(at);
            } else {
                ++at;
            }
        }
        return gone;
    }
    [[nodiscard]] bool isAlive(std::uint32_t origin) const { return last.contains(origin); }

private:
    std::chrono::milliseconds silence;
    std::unordered_map<std::uint32_t, Clock::time_point> last;
    bool down = false;
};

} // namespace LUM::Server
