// Where a player stands, in the server's table of spots that lie side by side:
// finding a relay's audience reads these instead of every recipient's session.
// A player keeps its spot while it plays; `session` is null on a free one.
// The server takes and gives back spots with its player table held alone, so
// whoever holds the table shared may read `joinedAt` and `session`; the
// position changes under it, as the player moves.
#pragma once

#include <atomic>
#include <cstdint>

namespace LUM::Server {

class Session;

struct PlayerSpot final {
    std::atomic<float> x{0}, y{0};
    std::uint64_t joinedAt = 0;
    Session* session = nullptr;
    // Whether the others were told of the player yet: joins that come faster
    // than a person reads are told in batches, and until then nobody hears
    // the player move or speak.
    bool announced = true;
};

} // namespace LUM::Server
