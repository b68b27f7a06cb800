#pragma once
// The reader side of the connection: its run() receives bytes on a blocking socket, cuts them into
// frames and queues the packets for the game thread. A frame with a bad CRC is dropped and counted.
// It ends when reset, or when the socket reports an error or a closed connection.

#include "network/Packet.hpp"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

namespace sf {
class TcpSocket;
}

namespace LUM::Network {

class ReadThread final {
public:
    explicit ReadThread(sf::TcpSocket* socket) : socket(socket) {}
    ~ReadThread() { reset(); }
    ReadThread(const ReadThread&) = delete;
    ReadThread& operator=(const ReadThread&) = delete;

    // Thread body: start() then loop(); returns at once when already running.
    void run();
    // Marks the reader running (false when it already was). The client calls it before it spawns the
    // thread on loop(), so that nothing queued right after the spawn can be dropped as "not running".
    bool start();
    // The loop itself, for a thread spawned after start().
    void loop();
    // Stops the loop at its next test and forgets every queued packet.
    void reset();
    // Moves the oldest received packet into `packet`; false when none waits. Packets that arrived
    // before a failure are still handed out; reset() forgets them.
    bool pop(Packet& packet);
    // True when a received packet waits.
    [[nodiscard]] bool hasPending();

    [[nodiscard]] bool hasFailed() const { return failed; }
    [[nodiscard]] bool isRunning() const { return running; }
    // Frames dropped because their CRC did not match, since construction.
    [[nodiscard]] std::uint64_t getDroppedFrames() const { return droppedFrames; }

private:
    std::atomic<bool> running{false};
    std::atomic<bool> failed{false};
    std::atomic<std::uint64_t> droppedFrames{0};
    sf::TcpSocket* socket;
    std::deque<Packet> queue;
    std::mutex mutex;
};

} // namespace LUM::Network
