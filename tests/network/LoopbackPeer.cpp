/*
 * Plays the server end of one TCP connection on the loopback address. Construction starts
 * listening, accept takes the client, and only then can bytes be read or sent. Reads collect in
 * one shared buffer through receiveSome; nextFrame cuts frames off its front, while waitForClose
 * only lets it grow. Once a receive reports anything but Done, closed stays set and no more reads
 * are tried.
 */
#include "tests/network/LoopbackPeer.hpp"

#include <SFML/Network/SocketSelector.hpp>
#include <stdexcept>

namespace LUM::Network::Testing {

using Clock = std::chrono::steady_clock;

LoopbackPeer::LoopbackPeer() {
    if (listener.listen(sf::Socket::AnyPort, sf::IpAddress::LocalHost) != sf::Socket::Done)
        throw std::runtime_error("LoopbackPeer: cannot listen on a loopback port");
}

Endpoint LoopbackPeer::endpoint() const {
    return Endpoint(sf::IpAddress::LocalHost, listener.getLocalPort());
}

void LoopbackPeer::accept() {
    if (listener.accept(connection) != sf::Socket::Done)
        throw std::runtime_error("LoopbackPeer: accept failed");
}

bool LoopbackPeer::receiveSome(std::chrono::milliseconds wait) {
    if (closed)
        return false;
    sf::SocketSelector selector;
    selector.add(connection);
    // The selector bounds the wait: the socket is left in blocking mode, so receive alone could
    // sit until data came.
    if (!selector.wait(sf::milliseconds(static_cast<sf::Int32>(wait.count()))))
        return false;
    char chunk[65536];
    std::size_t size = 0;
    const auto status = connection.receive(chunk, sizeof chunk, size);
    buffer.append(chunk, size);
    if (status != sf::Socket::Done)
        closed = true;
    return size > 0;
}

std::optional<Packet> LoopbackPeer::nextFrame(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    for (;;) {
        Packet packet;
        std::size_t frameSize = 0;
        const auto result = Packet::extract(buffer, packet, frameSize);
        if (result != Packet::Extract::Incomplete) {
            // A complete frame leaves the buffer even when its CRC is bad, so the next call starts
            // at the frame behind it.
            buffer.erase(0, frameSize);
            if (result == Packet::Extract::Ok)
                return packet;
            throw std::runtime_error("LoopbackPeer: the client sent a frame with a bad CRC");
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Checked only after the extract, so frames already buffered are still returned once the
        // client has closed or the time is up.
        if (closed || left.count() <= 0)
            return std::nullopt;
        receiveSome(left);
    }
}

bool LoopbackPeer::waitForClose(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    while (!closed) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        receiveSome(left);
    }
    return true;
}

void LoopbackPeer::sendPacket(Packet packet) {
    packet.computeCrc();
    sendRaw(packet.serialize());
}

void LoopbackPeer::sendRaw(const std::string& bytes) {
    if (connection.send(bytes.data(), bytes.size()) != sf::Socket::Done)
        throw std::runtime_error("LoopbackPeer: send failed");
}

std::string frameOf(std::uint8_t channel, const std::string& payload) {
    Packet packet;
    packet.setChannel(channel);
    // Written byte by byte, so no length prefix is added in front of the payload.
    for (const char c : payload)
        packet << static_cast<std::uint8_t>(c);
    packet.computeCrc();
    return packet.serialize();
}

} // namespace LUM::Network::Testing
