/*
 * Serves one HTTP answer per connection on the event loop, with no thread or lock of its own.
 * start() binds and arms acceptNext(), which hands each accepted socket to a Connection; that
 * reads up to the blank line, picks a reply, writes it and closes. Pending handlers keep a
 * Connection alive through shared_from_this(), and both sides hold Shared, whose `stopped` flag
 * tells late handlers to do nothing more. All of this state is unguarded, so start(), stop() and
 * the handlers must run on the loop's one thread.
 */
#include "server/MetricsEndpoint.hpp"

#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <charconv>
#include <set>
#include <stdexcept>
#include <utility>

namespace LUM::Server {

namespace {

// Declared early because Shared points to connections and Connection in turn uses Shared.
class Connection;

} // namespace

// What the endpoint and its connections share: connections may outlive the
// endpoint by a handler or two, and find it stopped.
struct MetricsEndpoint::Shared final {
    std::function<std::string()> render;
    Limits limits;
    bool stopped = false;
    // Not owners: a connection enters itself in start() and leaves in close(), so stop() can reach
    // those still open.
    std::set<Connection*> open;
};

namespace {

std::string response(const std::string& status, const std::string& type, const std::string& body,
                     bool withBody = true) {
    // Content-Length is the body's size even when the body is left out, so HEAD reports the length
    // GET would send.
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           (withBody ? body : std::string());
}

std::string plain(const std::string& status, const std::string& text) {
    return response(status, "text/plain; charset=utf-8", text + "\n");
}

class Connection final : public std::enable_shared_from_this<Connection> {
public:
    Connection(asio::ip::tcp::socket peer, std::shared_ptr<MetricsEndpoint::Shared> endpoint)
        : socket(std::move(peer)), timer(socket.get_executor()), shared(std::move(endpoint)) {}

    // Needs an object already held by a shared_ptr, since shared_from_this() fails without one.
    // The one timer covers reading and writing together; it is not renewed by arriving bytes, so a
    // slow trickle cannot keep the connection open.
    void start() {
        shared->open.insert(this);
        timer.expires_after(shared->limits.timeout);
        timer.async_wait([self = shared_from_this()](const std::error_code& error) {
            if (!error)
                self->close();
        });
        read();
    }

    // May run twice, for instance from the timer and then from the read it aborted: errors are
    // ignored and erasing an absent pointer does nothing. Cancelling the timer makes its handler
    // let go of the connection before the full timeout.
    void close() {
        std::error_code ignored;
        socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        timer.cancel();
        shared->open.erase(this);
    }

private:
    void read() {
        socket.async_read_some(asio::buffer(chunk),
                               [self = shared_from_this()](const std::error_code& error, std::size_t bytes) {
                                   self->onRead(error, bytes);
                               });
    }

    void onRead(const std::error_code& error, std::size_t bytes) {
        // A read that finished just before stop() still arrives without an error; the flag keeps
        // it from calling `render`.
        if (error || shared->stopped)
            return close();
        request.append(chunk.data(), bytes);
        // Searched in the whole text gathered so far, so a blank line split between two reads is
        // found.
        const std::size_t end = request.find("\r\n\r\n");
        if (end == std::string::npos) {
            // Checked after the append, so the text can pass the limit by up to one chunk: at 8192
            // bytes it reads on, at 8193 it answers 431.
            if (request.size() > shared->limits.maxRequestBytes)
                return answer(plain("431 Request Header Fields Too Large", "request too large"));
            return read();
        }
        answer(handle(request.substr(0, request.find("\r\n"))));
    }

    // The request line: "METHOD TARGET HTTP/1.x".
    [[nodiscard]] std::string handle(const std::string& line) const {
        // For "GET /metrics?x=1 HTTP/1.1" the spaces are at 3 and 16, the target is
        // "/metrics?x=1", and the query is cut off. The path is judged before the method, so a
        // POST to another path gets 404, not 405.
        const std::size_t first = line.find(' ');
        const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second == std::string::npos || line.compare(second + 1, 5, "HTTP/") != 0)
            return plain("400 Bad Request", "not an HTTP request");
        const std::string method = line.substr(0, first);
        std::string target = line.substr(first + 1, second - first - 1);
        target = target.substr(0, target.find('?'));
        if (target != "/metrics")
            return plain("404 Not Found", "the figures are at /metrics");
        if (method != "GET" && method != "HEAD")
            return plain("405 Method Not Allowed", "GET /metrics");
        return response("200 OK", "text/plain; version=0.0.4; charset=utf-8", shared->render(),
                        method == "GET");
    }

    void answer(std::string text) {
        // async_write only refers to the bytes, so they must live in a member until its handler
        // runs.
        reply = std::move(text);
        asio::async_write(
            socket, asio::buffer(reply),
            [self = shared_from_this()](const std::error_code&, std::size_t) { self->close(); });
    }

    // Must stay declared before `timer`, which is built from this socket's executor.
    asio::ip::tcp::socket socket;
    asio::steady_timer timer;
    std::shared_ptr<MetricsEndpoint::Shared> shared;
    std::array<char, 1024> chunk{};
    std::string request;
    std::string reply;
};

} // namespace

std::optional<asio::ip::tcp::endpoint> MetricsEndpoint::parseAddress(const std::string& text,
                                                                     std::string& why) {
    // The last colon, because an IPv6 host has colons too: "[::1]:9100" splits into "[::1]" and
    // "9100", and then loses its brackets.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        why = "not HOST:PORT: '" + text + "'";
        return std::nullopt;
    }
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const std::string portText = text.substr(colon + 1);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    // The end check refuses trailing text such as "80x"; a number too big for `unsigned` comes
    // back as an error, and 65536 fails the range.
    if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() ||
        value > 65535) {
        why = "the port in '" + text + "' is not a number from 0 to 65535";
        return std::nullopt;
    }
    std::error_code bad;
    const auto ip = asio::ip::make_address(host, bad);
    if (bad) {
        why = "the host in '" + text + "' is not an IP address";
        return std::nullopt;
    }
    return asio::ip::tcp::endpoint(ip, static_cast<std::uint16_t>(value));
}

MetricsEndpoint::MetricsEndpoint(asio::io_context& context, std::string listenOn,
                                 std::function<std::string()> render, Limits limits)
    : address(std::move(listenOn)), acceptor(context), retry(context),
      shared(std::make_shared<Shared>(Shared{std::move(render), limits, false, {}})) {}

MetricsEndpoint::~MetricsEndpoint() {
    stop();
}

void MetricsEndpoint::start() {
    std::string why;
    const auto endpoint = parseAddress(address, why);
    if (!endpoint)
        throw std::runtime_error("Cannot serve metrics: " + why);
    // Each step runs only if the one before succeeded, so `error` keeps the first failure. The
    // address reuse option has to be set before bind to have an effect on it.
    std::error_code error;
    acceptor.open(endpoint->protocol(), error);
    if (!error)
        acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error)
        acceptor.bind(*endpoint, error);
    if (!error)
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        std::error_code ignored;
        acceptor.close(ignored);
        throw std::runtime_error("Cannot serve metrics on " + address + ": " + error.message());
    }
    port = acceptor.local_endpoint().port();
    acceptNext();
}

std::string MetricsEndpoint::getUrl() const {
    // A listener not open, before start() or after stop(), gives an error here and so an empty
    // URL.
    std::error_code error;
    const auto local = acceptor.local_endpoint(error);
    if (error)
        return {};
    const std::string host = local.address().to_string();
    return "http://" + (local.address().is_v6() ? "[" + host + "]" : host) + ":" + std::to_string(port) +
           "/metrics";
}

void MetricsEndpoint::stop() {
    if (shared->stopped)
        return;
    // Set before closing, so handlers that run afterwards see it. A second call, such as the
    // destructor's, returns above.
    shared->stopped = true;
    std::error_code ignored;
    acceptor.close(ignored);
    retry.cancel();
    // Closing takes each connection out of the set.
    while (!shared->open.empty())
        (*shared->open.begin())->close();
}

void MetricsEndpoint::acceptNext() {
    acceptor.async_accept(
        [this, shared = shared](const std::error_code& error, asio::ip::tcp::socket socket) {
            if (shared->stopped)
                return;
            if (error) {
                retry.expires_after(std::chrono::milliseconds(100));
                retry.async_wait([this, shared](const std::error_code& waitError) {
                    if (!waitError && !shared->stopped)
                        acceptNext();
                });
                return;
            }
            // With the limit at 8, a ninth connection is closed at once and accepting goes on.
            if (shared->open.size() >= shared->limits.maxConnections) {
                std::error_code ignored;
                socket.close(ignored);
            } else {
                std::make_shared<Connection>(std::move(socket), shared)->start();
            }
            acceptNext();
        });
}

} // namespace LUM::Server
