#pragma once
// The writer side of the connection: its run() sleeps until packets are queued and sends each as one
// frame. Every send, this thread's and the client's direct goodbye, goes under one shared send lock so
// that two frames never interleave on the stream.

#include "network/IoThread.hpp"
#include "network/Packet.hpp"

#include <condition_variable>
#include <mutex>

namespace sf {
class TcpSocket;
}

namespace LUM::Network {

class WriteThread final : public IoThread {
public:
    // `sendLock` is shared with every other sender on `socket`.
    WriteThread(sf::TcpSocket* socket, std::mutex* sendLock) : socket(socket), sendLock(sendLock) {}
    ~WriteThread() { reset(); }

    // Thread body: start() then loop(); returns at once when already running.
    void run();
    // The loop itself, for a thread spawned after start().
    void loop();
    // Stops the loop (waking it if it waits) and forgets every queued packet.
    void reset();
    // Queues a copy; dropped while the writer is not running or has failed.
    void push(const Packet& packet);

private:
    sf::TcpSocket* socket;
    std::mutex* sendLock;
    std::condition_variable condition;
};

} // namespace LUM::Network
