#pragma once
// A stand-in server for the client tests: listens on a loopback port the system picks, accepts the
// client, reads its frames and sends it frames or raw bytes.

#include "network/Endpoint.hpp"
#include "network/Packet.hpp"

#include <SFML/Network/TcpListener.hpp>
#include <SFML/Network/TcpSocket.hpp>
#include <chrono>
#include <optional>
#include <string>

namespace LUM::Network::Testing {

class LoopbackPeer final {
public:
    LoopbackPeer();

    // Where the client should connect.
    [[nodiscard]] Endpoint endpoint() const;
    // Accepts the connection the client has made (the kernel completes it before accept).
    void accept();

    // The next whole frame from the client, or nothing when none arrives in time or the client closed.
    std::optional<Packet> nextFrame(std::chrono::milliseconds wait = std::chrono::seconds(5));
    // True when the client closes its side within the wait; frames still arriving are collected.
    bool waitForClose(std::chrono::milliseconds wait = std::chrono::seconds(5));
    // Bytes received but not yet taken by nextFrame (after waitForClose: whatever came before the close).
    [[nodiscard]] std::size_t unreadBytes() const { return buffer.size(); }

    void sendPacket(Packet packet);
    void sendRaw(const std::string& bytes);
    void close() { connection.disconnect(); }

private:
    bool receiveSome(std::chrono::milliseconds wait);

    sf::TcpListener listener;
    sf::TcpSocket connection;
    std::string buffer;
    bool closed = false;
};

// A frame of `payload` on `channel` with a correct CRC.
[[nodiscard]] std::string frameOf(std::uint8_t channel, const std::string& payload);

} // namespace LUM::Network::Testing
