/*
 * Sends one HTTP request over loopback, collects the raw answer and picks figures out of it.
 * scrape() uses httpRequest() and strips the header; figure() then searches the body line by line.
 * A failed connection or an unexpected answer shows as an empty string.
 */
#include "tests/server/Scrape.hpp"

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <sstream>
#include <sys/socket.h>
#include <sys/time.h>

namespace LUM::Server::Test {

std::string httpRequest(std::uint16_t port, const std::string& request, std::chrono::milliseconds timeout) {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    std::error_code error;
    socket.connect({asio::ip::make_address("127.0.0.1"), port}, error);
    if (error)
        return {};
    // Each read waits at most the whole time limit; the deadline bounds their sum.
    timeval wait{static_cast<time_t>(timeout.count() / 1000),
                 static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    asio::write(socket, asio::buffer(request), error);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string answer;
    char chunk[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        // A read may bring any part of the answer. The server closing the connection is reported
        // as an error with nothing read, so the loop ends there and keeps what came before.
        const std::size_t got = socket.read_some(asio::buffer(chunk), error);
        answer.append(chunk, got);
        if (error)
            break;
    }
    return answer;
}

std::string scrape(std::uint16_t port) {
    const std::string answer = httpRequest(port, "GET /metrics HTTP/1.1\r\nHost: test\r\n\r\n");
    const std::size_t body = answer.find("\r\n\r\n");
    // Searching backwards from position 0 matches the status line at the very start or not at all.
    // A missing content type gives npos, the largest value, so it fails the same comparison as one
    // found in the body.
    if (answer.rfind("HTTP/1.1 200 OK\r\n", 0) != 0 || body == std::string::npos ||
        answer.find("Content-Type: text/plain; version=0.0.4") >= body)
        return {};
    return answer.substr(body + 4);
}

std::optional<double> figure(const std::string& exposition, const std::string& series) {
    std::istringstream lines(exposition);
    std::string line;
    // The space after the series keeps a longer name from matching: `a_total` finds `a_total 3`
    // but neither `a_total_x 3` nor `a_total{b="c"} 3`. The size check comes first so that this
    // character exists.
    while (std::getline(lines, line))
        if (line.size() > series.size() && line.compare(0, series.size(), series) == 0 &&
            line[series.size()] == ' ')
            return std::stod(line.substr(series.size() + 1));
    return std::nullopt;
}

} // namespace LUM::Server::Test
