// The plain HTTP endpoint a Prometheus scraper reads: GET /metrics answers
// with what `render` returns, as text/plain version 0.0.4, and closes. It runs
// on the loop it is given and never blocks it. A scraper cannot hurt the game:
// a request larger than the limit, or one not whole in time, is answered (or
// dropped) and closed, connections beyond a few at once are closed unread,
// and each connection answers one request only.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace LUM::Server {

class MetricsEndpoint final {
public:
    struct Limits final {
        std::size_t maxRequestBytes = 8 * 1024;
        std::chrono::milliseconds timeout{5'000};
        unsigned maxConnections = 8;
    };

    // HOST:PORT, HOST an IP address ([...] around an IPv6 one) and PORT 0 to
    // 65535; nullopt with `why` set when it is not.
    [[nodiscard]] static std::optional<asio::ip::tcp::endpoint> parseAddress(const std::string& text,
                                                                             std::string& why);

    // `address` as parseAddress takes it. `render` is called on `io`'s thread.
    MetricsEndpoint(asio::io_context& io, std::string address, std::function<std::string()> render,
                    Limits limits);
    MetricsEndpoint(asio::io_context& io, std::string address, std::function<std::string()> render)
        : MetricsEndpoint(io, std::move(address), std::move(render), Limits{}) {}
    ~MetricsEndpoint();
    MetricsEndpoint(const MetricsEndpoint&) = delete;
    MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

    // Binds and listens; throws std::runtime_error naming the address when it cannot.
    void start();
    // On `io`'s thread: closes the listener and every connection; `render` is not called again.
    void stop();
    // The port listened on, the one the system picked when the address said 0.
    [[nodiscard]] std::uint16_t getPort() const { return port; }
    // Where a scraper finds the figures, once started: http://HOST:PORT/metrics.
    [[nodiscard]] std::string getUrl() const;

    struct Shared;

private:
    void acceptNext();

    std::string address;
    asio::ip::tcp::acceptor acceptor;
    // After a failed accept (out of descriptors, most likely), a pause instead of a spin.
    asio::steady_timer retry;
    std::shared_ptr<Shared> shared;
    std::uint16_t port = 0;
};

} // namespace LUM::Server
