// The settings of one server run: where it listens, its world file, its
// threads, how it thins the moves it relays, and the limits it holds its peers
// to. Tests shorten the times; operators set the first six, the limits on
// peers and addresses and the log's through the command line.
#pragma once

#include "server/AddressLimits.hpp"
#include "server/Log.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace LUM::Server {

struct ServerConfig final {
    std::string bind = "127.0.0.1";
    std::uint16_t port = 42242;
    std::string db = "lumenfold-world.db";
    // The map picture the clients play on; the server plants the same trees.
    std::string map;
    // Off takes every change a client sends as it is: only for measuring what
    // the checks cost.
    bool checks = true;
    unsigned maxPlayers = 64;
    // Threads that read, relay and write; each connection stays on one of them.
    // 1 runs everything on the caller's event loop.
    unsigned threads = 1;
    // Off relays every move to every player, at once.
    bool interest = true;

    // One world on several servers: the NATS address(es) of their bus, and
    // the prefix of its subjects; empty runs this server alone. The world
    // then lives in a database the servers share (`db` is a PostgreSQL URI).
    std::string cluster;
    std::string clusterPrefix = "lumenfold";
    // A server of the world unheard for this long is gone, and its players with it.
    std::chrono::milliseconds clusterSilence{2'000};
    // How long a starting server listens to the others (whose rosters it
    // asks for) before it takes players.
    std::chrono::milliseconds clusterSettle{500};

    // Interest management. A client shows 1,600 x 1,200 world units around its
    // player (its camera sits 135 units above the player). Moves from within
    // that view plus `interestMargin` on every side go out at once, every one
    // of them. The margin covers the camera's offset, a character's sprite and
    // name label (about 200 units) reaching into the view from outside it, and
    // the tenth of a second between two moves of two players running towards
    // each other (2 x 675 units/s x 0.09 s, about 120): a player enters the
    // view already at full rate.
    float viewHalfWidth = 800;
    float viewHalfHeight = 600;
    float interestMargin = 500;
    // Players beyond that but within `horizon` more units get the latest
    // position and speed every `farInterval`, and a change of speed at once:
    // a client carries a player on with the last speed it heard, and these
    // players may be about to see it.
    float horizon = 1600;
    std::chrono::milliseconds farInterval{500};
    // Players farther still get the latest state every `distantInterval`, and
    // sooner once the player has strayed more than `distantDrift` from where
    // the state they last heard carries it: a stop, a turn or a push shows up
    // within a second or so of walking, and the jitter of a body's speed, which
    // changes with nearly every move of a real client, costs nothing. A copy
    // that far off cannot show on their screens: they stand at least
    // `interestMargin` + `horizon` beyond the view's edge (1,900 units more
    // than a sprite reaches into it). When they come nearer, the far rate mends
    // it within `farInterval`. These updates are what a crowd spread over the
    // map costs (n x n / distantInterval relays), so they are rare. Sending
    // every change of speed to everyone at once cost 5,000 spread players more
    // than all the rest of their moves together.
    std::chrono::milliseconds distantInterval{15'000};
    float distantDrift = 1000;
    // How often the coalesced updates above are looked at.
    std::chrono::milliseconds interestTick{50};

    // A connection that has not introduced itself by then is closed: a client
    // sends its hello as soon as it is connected.
    std::chrono::milliseconds helloTimeout{2'500};
    // A player that sent no whole frame for this long is gone.
    std::chrono::milliseconds idleTimeout{30'000};
    // A write that waits this long for the peer to read ends the peer,
    // however little is queued; the greeting, however large, has `greetingTimeout`.
    std::chrono::milliseconds writeTimeout{5'000};
    std::chrono::milliseconds greetingTimeout{15'000};
    // How often the timeouts above are checked.
    std::chrono::milliseconds sweepInterval{500};
    // How often spare memory is given back: each thread's spare parcels and
    // buffers beyond what recent traffic used, then the allocator's free pages.
    std::chrono::milliseconds trimInterval{5'000};

    // Header plus payload; the largest honest frame is a 65,535-byte chat line.
    std::size_t maxFrameBytes = 70'000;
    // TCP does not corrupt bytes, so a peer that keeps failing the check is broken.
    unsigned maxBadCrcs = 3;
    // Past this, the peer has stopped reading and would only eat memory.
    std::size_t maxQueuedBytes = 1u << 20;
    // The kernel's send buffer per connection (the kernel doubles it); 0
    // leaves it to the system, which lets it grow to megabytes for a peer
    // that stops reading.
    int socketSendBuffer = 64 * 1024;
    // What one connection may send (see Session::Limits): honest clients send
    // about 13 frames and 500 bytes a second.
    double framesPerSecond = 40;
    double bytesPerSecond = 16'384;

    std::size_t chatMaxBytes = 500;
    unsigned chatLines = 5;
    std::chrono::milliseconds chatWindow{5'000};

    // Honest clients send 11 moves a second; bursts come from TCP coalescing.
    unsigned moveLimit = 66;
    std::chrono::milliseconds moveWindow{2'000};

    // A player fells a tree in 15 s of chopping, though several may fall together.
    unsigned fellLimit = 20;
    std::chrono::milliseconds fellWindow{10'000};

    // A player alone hears nothing but the echo of its keep-alives, which it
    // sends every 10 s of silence: one echo a second is plenty.
    std::chrono::milliseconds echoInterval{1'000};

    // Joins and quits beyond this many a second are told in batches, one
    // every `rosterBatch`: a player who joins and leaves within one is never
    // told at all.
    unsigned rosterRate = 4;
    std::chrono::milliseconds rosterBatch{1'000};

    // Flushes are spaced by flushIntervalPerPlayer for each player on the
    // server, within these bounds, on every thread. A flush costs one system
    // call per player, so the spacing keeps the share of time spent flushing
    // about the same as players join, however many threads share them; at
    // light load a frame still goes out at the end of the turn that queued it.
    std::chrono::microseconds flushIntervalPerPlayer{20};
    std::chrono::microseconds minFlushInterval{1'000};
    std::chrono::microseconds maxFlushInterval{10'000};

    // What a thread's players relay is handed out to its recipients' queues
    // at most once per handOutIntervalPerPlayer for each player on the
    // server, up to maxHandOutInterval. A hand-out takes the queue of every
    // recipient it reaches, and under load all threads take the same queues:
    // spacing them keeps that cost per frame about level as players join,
    // well inside the flush spacing, which holds the frames anyway.
    std::chrono::microseconds handOutIntervalPerPlayer{1};
    std::chrono::microseconds maxHandOutInterval{5'000};

    // Connections still owing their hello, from all addresses; they never take a player's place.
    unsigned maxPendingConnections = 256;
    // New connections a second from all addresses together (exempt ones aside).
    unsigned acceptRate = 1'000;
    // What each address is held to, and the addresses held to nothing.
    AddressLimits::Settings addressLimits;

    // HOST:PORT on which GET /metrics serves the server's figures to a
    // Prometheus scraper; empty: nothing listens for them.
    std::string metrics;

    // The operator's log: a file (rotated at half the bound) instead of the standard output.
    std::string logFile;
    Log::Limits logLimits{10, std::chrono::milliseconds(10'000), 200, std::uint64_t{1} << 30, 20'000};
};

} // namespace LUM::Server
