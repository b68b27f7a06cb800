// Keeps only what is newer than what was shown of each player. Every server
// numbers the bus messages of each of its players from 1; a message whose
// number is not above the last one taken from that player is late (it went
// another way, through a cell subject subscribed to later) or doubled, and
// showing it would move the player back. Player numbers are never given
// twice in one world, so the player alone names the sequence. 32 bits last
// a player for twelve years of eleven moves a second.
//
// Not thread-safe: the bus calls it from its one delivery thread.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace LUM::Server {

class MoveSequence final {
public:
    // True (and remembered) when `sequence` is newer than all taken before from `player`.
    bool take(std::uint32_t player, std::uint32_t sequence) {
        auto [at, fresh] = last.try_emplace(player, sequence);
        if (fresh)
            return true;
        if (sequence <= at->second)
            return false;
        at->second = sequence;
        return true;
    }
    // The player left: its numbers will not come again.
    void forget(std::uint32_t player) { last.erase(player); }
    [[nodiscard]] std::size_t size() const { return last.size(); }

private:
    std::unordered_map<std::uint32_t, std::uint32_t> last;
};

} // namespace LUM::Server
