// The settings of one server run: where it listens, its world file, and the
// limits it holds its peers to. Tests shorten the times; operators set the
// first four through the command line.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace LUM::Server {

struct ServerConfig final {
    std::string bind = "127.0.0.1";
    std::uint16_t port = 42242;
    std::string db = "lumenfold-world.db";
    unsigned maxPlayers = 64;

    // A connection that has not introduced itself by then is closed.
    std::chrono::milliseconds helloTimeout{10'000};
    // A player that sent no whole frame for this long is gone.
    std::chrono::milliseconds idleTimeout{30'000};
    // How often the timeouts above are checked.
    std::chrono::milliseconds sweepInterval{1'000};

    // Header plus payload; the largest honest frame is a 65,535-byte chat line.
    std::size_t maxFrameBytes = 70'000;
    // TCP does not corrupt bytes, so a peer that keeps failing the check is broken.
    unsigned maxBadCrcs = 3;
    // Past this, the peer has stopped reading and would only eat memory.
    std::size_t maxQueuedBytes = 1u << 20;
    // The kernel's send buffer per connection; 0 leaves it to the system.
    int socketSendBuffer = 0;

    std::size_t chatMaxBytes = 500;
    unsigned chatLines = 5;
    std::chrono::milliseconds chatWindow{5'000};

    // Honest clients send 11 moves a second; bursts come from TCP coalescing.
    unsigned moveLimit = 66;
    std::chrono::milliseconds moveWindow{2'000};

    // A player fells a tree in 15 s of chopping, though several may fall together.
    unsigned fellLimit = 20;
    std::chrono::milliseconds fellWindow{10'000};

    // Flushes are spaced by flushIntervalPerPlayer for each player, within
    // these bounds. A flush costs one system call per player, so the spacing
    // keeps the share of time spent flushing about the same as players join;
    // at light load a frame still goes out at the end of the turn that queued it.
    std::chrono::microseconds flushIntervalPerPlayer{20};
    std::chrono::microseconds minFlushInterval{1'000};
    std::chrono::microseconds maxFlushInterval{10'000};

    // Connections still owing their hello, beyond the players.
    unsigned maxPendingConnections = 64;
};

} // namespace LUM::Server
