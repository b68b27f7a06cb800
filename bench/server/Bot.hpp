// One simulated player for the load tool: connects, introduces itself, then
// sends 11 moves a second and a chat line every 10 s, each move carrying its
// send time, and measures how long the server took to relay the others' moves.
#pragma once

#include "bench/server/LoadStats.hpp"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace LUM::LoadBot {

using Clock = std::chrono::steady_clock;

// Microseconds since the tool started; the time every bot stamps and compares.
[[nodiscard]] std::int64_t nowMicros();

// Shared by every bot of a run; written by the main thread, read by all.
struct Phase final {
    std::atomic<bool> sending{false};
    std::atomic<std::int64_t> measureFrom{0};
    std::atomic<std::int64_t> measureUntil{0};
    std::atomic<unsigned> accepted{0};
    std::atomic<unsigned> refused{0};
    std::atomic<unsigned> ended{0};
};

class Bot final : public std::enable_shared_from_this<Bot> {
public:
    Bot(asio::io_context& io, const asio::ip::tcp::endpoint& server, LoadStats& stats, Phase& phase,
        unsigned index);

    void start();
    // Sends whatever is due at `now` (microseconds from nowMicros()).
    void tick(std::int64_t now);
    void close();

private:
    void read();
    void onRead(const std::error_code& error, std::size_t bytes);
    void handleFrame(std::uint8_t channel, const char* payload, std::size_t size, std::int64_t now);
    void queue(const std::string& frame, std::int64_t now);
    void flush();
    void fail();

    asio::ip::tcp::socket socket;
    asio::ip::tcp::endpoint server;
    LoadStats& stats;
    Phase& phase;
    unsigned index;
    bool accepted = false;
    bool closed = false;
    bool writing = false;
    bool started = false;
    std::int64_t nextMove = 0;
    std::int64_t nextChat = 0;
    std::uint64_t moves = 0;
    std::string inbox;
    std::string outbox;
    std::string inFlight;
    char chunk[65536];
};

} // namespace LUM::LoadBot
