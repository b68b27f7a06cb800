/*
 * Packets pass from any thread that calls push() to the one running loop() through a queue guarded
 * by the mutex. The loop moves a packet out and releases that mutex before it serializes and
 * sends, so a slow send does not hold up push().
 */
#include "network/WriteThread.hpp"

#include <SFML/Network/TcpSocket.hpp>
#include <cstdio>
#include <string>

namespace LUM::Network {

void WriteThread::run() {
    if (start())
        loop();
}

void WriteThread::loop() {
    while (running && !failed) {
        Packet packet;
        {
            std::unique_lock lock(mutex);
            // A stop takes precedence over queued work: once running is false the loop returns,
            // even with packets left.
            condition.wait(lock, [this] { return !queue.empty() || !running; });
            if (!running || failed)
                return;
            packet = std::move(queue.front());
            queue.pop_front();
        }
        packet.computeCrc();
        const std::string frame = packet.serialize();
        sf::Socket::Status status;
        {
            std::lock_guard lock(*sendLock);
            status = socket->send(frame.data(), frame.size());
        }
        // Anything but a whole frame sent (an error, a closed connection, a send that timed out part
        // way) leaves the stream unusable.
        if (status != sf::Socket::Done)
            fail();
    }
    std::puts("Write thread ending");
    std::fflush(stdout);
}

void WriteThread::reset() {
    stopAndForget();
    condition.notify_all();
}

void WriteThread::push(const Packet& packet) {
    bool wasEmpty = false;
    {
        std::lock_guard lock(mutex);
        if (!running || failed)
            return;
        wasEmpty = queue.empty();
        queue.push_back(packet);
    }
    // The loop tests the queue before it sleeps, so only the step from empty to non-empty needs a
    // wake-up.
    if (wasEmpty)
        condition.notify_one();
}

} // namespace LUM::Network
