// A blocking test peer for the server: sends frames or raw bytes, receives
// whole frames with a time limit, and notices when the server hangs up.
// Every wait is bounded, so a server fault fails a test instead of hanging it.
#pragma once

#include "engine/Vector3.hpp"
#include "network/Packet.hpp"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace LUM::Server::Test {

using namespace std::chrono_literals;

class TestClient final {
public:
    // Connects to 127.0.0.1:port from the loopback address `from` (any of
    // 127.0.0.0/8, so that a test can play several addresses); a positive
    // `receiveBuffer` shrinks the kernel's receive buffer first (for a peer
    // that stops reading).
    explicit TestClient(std::uint16_t port, int receiveBuffer = 0, const std::string& from = "127.0.0.1");

    void send(Network::Packet packet);
    void sendRaw(const std::string& bytes);
    // The next whole frame, or nothing when none arrives in time or the server hung up.
    std::optional<Network::Packet> receive(std::chrono::milliseconds timeout = 5s);
    // Exactly `count` bytes, or fewer when the time runs out.
    std::string receiveBytes(std::size_t count, std::chrono::milliseconds timeout = 5s);
    // Reads and drops at most `bytes` of what has arrived, as a slow reader
    // would; returns how many it read.
    std::size_t readSlowly(std::size_t bytes, std::chrono::milliseconds timeout);
    // True once the server has closed the connection; frames before that are skipped.
    bool waitClosed(std::chrono::milliseconds timeout = 5s);

    // Sends a Hello and returns the HelloAnswer's result (-1 when none came).
    int hello(const std::string& name);
    // Sends a Hello and reads the greeting up to the three OpenChannels.
    void join(const std::string& name);

    void move(const Vesk::Math::Vector3& position, const Vesk::Math::Vector3& speed = {});
    void chat(const std::string& utf8);
    void fell(std::uint32_t entity, const std::string& name = "#REKT");
    // On the world channel.
    void road(std::uint16_t x, std::uint16_t y, bool laid);
    void chop(std::uint32_t tree, bool chopping, float progress = 0);
    // Strip, Trim, Tie or Untie.
    void act(std::uint8_t kind, std::uint32_t tree);
    void goodbye();
    void disconnect();

private:
    // Reads what is available within the timeout into `inbox`; false on timeout or hang-up.
    bool fill(std::chrono::milliseconds timeout);

    asio::io_context io;
    asio::ip::tcp::socket socket;
    std::string inbox;
    bool closed = false;
};

// A readable one-line form of a frame from the server, for assertions:
// "answer 0", "open 1 255 0", "info 1 'Ann' 11520 11520 0 new", "quit 1",
// "move 1 1 2 3 4 5 6", "chat 1 'hi'", "entity 42 '#REKT'", and on the world
// channel "roads 3,4+ 5,6-", "chopping 42 by 1", "tree 42 2", "log 42 1 by 0 x y z",
// "position x y z".
std::string describe(Network::Packet packet);

// describe() of the next frame, or "nothing" / "closed".
std::string next(TestClient& client, std::chrono::milliseconds timeout = 5s);

// Joins `first`, then `second`, on a server nobody has joined yet, so that they are players 1 and 2,
// and asserts that each is told of the other: the first as already there, the second as new. Its
// assertions are fatal: call it under ASSERT_NO_FATAL_FAILURE so that the test stops with it.
void joinPair(TestClient& first, const std::string& firstName, TestClient& second,
              const std::string& secondName);

} // namespace LUM::Server::Test
