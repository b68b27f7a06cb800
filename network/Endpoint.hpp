#pragma once
// Where a peer lives: an IPv4 address and a TCP port.

#include <SFML/Network/IpAddress.hpp>
#include <cstdint>
#include <string>

namespace LUM::Network {

class Endpoint final {
public:
    static constexpr std::uint16_t defaultPort = 42242;

    Endpoint() = default;
    Endpoint(const sf::IpAddress& address, std::uint16_t port) : address(address), port(port) {}
    // Resolves a host name or dotted address; sf::IpAddress::None when it cannot be resolved.
    Endpoint(const std::string& host, std::uint16_t port) : address(host), port(port) {}

    [[nodiscard]] std::string toString() const { return address.toString() + ":" + std::to_string(port); }

    sf::IpAddress address = sf::IpAddress::LocalHost;
    std::uint16_t port = defaultPort;
};

} // namespace LUM::Network
