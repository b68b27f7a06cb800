#include "network/ReadThread.hpp"

#include <SFML/Network/TcpSocket.hpp>
#include <cstdio>
#include <string>
#include <vector>

namespace LUM::Network {

namespace {

// One receive call takes at most this much.
constexpr std::size_t receiveChunk = 65535;

} // namespace

void ReadThread::run() {
    if (start())
        loop();
}

void ReadThread::loop() {
    // Frames are cut from the front of `buffer`; `consumed` marks how far, so that a burst of small
    // frames is not paid for by moving the rest of the buffer once per frame.
    std::string buffer;
    std::size_t consumed = 0;
    std::vector<Packet> received;
    std::vector<char> chunk(receiveChunk);

    while (running && !failed) {
        for (;;) {
            const std::string_view rest(buffer.data() + consumed, buffer.size() - consumed);
            Packet packet;
            std::size_t frameSize = 0;
            const auto result = Packet::extract(rest, packet, frameSize);
            if (result == Packet::Extract::Incomplete)
                break;
            consumed += frameSize;
            if (result == Packet::Extract::Ok)
                received.push_back(std::move(packet));
            else
                ++droppedFrames;
        }
        if (consumed > 0) {
            buffer.erase(0, consumed);
            consumed = 0;
        }
        if (!received.empty()) {
            std::lock_guard lock(mutex);
            for (auto& packet : received)
                queue.push_back(std::move(packet));
            received.clear();
        }

        std::size_t size = 0;
        const auto status = socket->receive(chunk.data(), chunk.size(), size);
        buffer.append(chunk.data(), size);
        // A closed connection makes every later receive return at once; looping on it would spin.
        if (status == sf::Socket::Error || status == sf::Socket::Disconnected)
            fail();
    }
    std::puts("Read thread ending");
    std::fflush(stdout);
}

void ReadThread::reset() {
    stopAndForget();
}

bool ReadThread::pop(Packet& packet) {
    // What arrived before a failure is still handed out: a refusal is typically the last frame
    // before the server closes the connection.
    std::lock_guard lock(mutex);
    if (queue.empty())
        return false;
    packet = std::move(queue.front());
    queue.pop_front();
    return true;
}

bool ReadThread::hasPending() {
    std::lock_guard lock(mutex);
    return !queue.empty();
}

} // namespace LUM::Network
