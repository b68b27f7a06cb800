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
    Endpoint(const sf::IpAddress& address, std::uint16_t port)
        : address(address), port(port), host(address.toString()) {}
    // Resolves a host name or dotted address; sf::IpAddress::None when it cannot be resolved.
    Endpoint(const std::string& host, std::uint16_t port) : address(host), port(port), host(host) {}
    Endpoint(const char* host, std::uint16_t port) : Endpoint(std::string(host), port) {}

    // "host:port" as it was given, so that a name that did not resolve still reads as the player typed it.
    [[nodiscard]] std::string toString() const { return host + ":" + std::to_string(port); }

    sf::IpAddress address = sf::IpAddress::LocalHost;
    std::uint16_t port = defaultPort;
    std::string host = "127.0.0.1";
};

} // namespace LUM::Network
