#pragma once
// What the reader and the writer thread of a connection share: the running and failed flags, the queue
// of packets (received, or waiting to be sent), the lock that guards both, and the start handshake with
// the client.

#include "network/Packet.hpp"

#include <atomic>
#include <deque>
#include <mutex>

namespace LUM::Network {

class IoThread {
public:
    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;

    // Marks the thread running (false when it already was). The client calls it before it spawns the
    // thread on loop(), so that nothing queued right after the spawn can be dropped as "not running".
    bool start();

    [[nodiscard]] bool hasFailed() const { return failed; }
    [[nodiscard]] bool isRunning() const { return running; }

protected:
    IoThread() = default;
    ~IoThread() = default;

    // Stops the loop for good: after a failed receive or send the stream is unusable.
    void fail();
    // Stops the loop at its next test and forgets every queued packet.
    void stopAndForget();

    std::atomic<bool> running{false};
    std::atomic<bool> failed{false};
    // Held for every change of the flags and every use of the queue.
    std::mutex mutex;
    std::deque<Packet> queue;
};

} // namespace LUM::Network
