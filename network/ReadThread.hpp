#pragma once
// The reader side of the connection: its run() receives bytes on a blocking socket, cuts them into
// frames and queues the packets for the game thread. A frame with a bad CRC is dropped and counted.
// It ends when reset, or when the socket reports an error or a closed connection.

#include "network/IoThread.hpp"
#include "network/Packet.hpp"

#include <atomic>
#include <cstdint>

namespace sf {
class TcpSocket;
}

namespace LUM::Network {

class ReadThread final : public IoThread {
public:
    explicit ReadThread(sf::TcpSocket* socket) : socket(socket) {}
    ~ReadThread() { reset(); }

    // Thread body: start() then loop(); returns at once when already running.
    void run();
    // The loop itself, for a thread spawned after start().
    void loop();
    // Stops the loop at its next test and forgets every queued packet.
    void reset();
    // Moves the oldest received packet into `packet`; false when none waits. Packets that arrived
    // before a failure are still handed out; reset() forgets them.
    bool pop(Packet& packet);
    // True when a received packet waits.
    [[nodiscard]] bool hasPending();

    // Frames dropped because their CRC did not match, since construction.
    [[nodiscard]] std::uint64_t getDroppedFrames() const { return droppedFrames; }

private:
    std::atomic<std::uint64_t> droppedFrames{0};
    sf::TcpSocket* socket;
};

} // namespace LUM::Network
