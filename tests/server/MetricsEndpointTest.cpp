/*
 * Tests the HTTP endpoint that serves the metrics, and the text that Metrics renders. Most
 * endpoint checks go over real sockets to an Endpoint fixture, which runs the asio loop on its own
 * thread while the test thread acts as the client. The fixture's render callback returns a fixed
 * text and counts its calls, so a test can tell whether a request reached it. The last test needs
 * no network: it fills two shards by hand and reads the figures back from the rendered text.
 */
#include "server/MetricsEndpoint.hpp"

#include "server/Metrics.hpp"
#include "tests/server/Scrape.hpp"

#include <asio/post.hpp>
#include <atomic>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>
#include <utility>

using namespace LUM::Server;
using namespace LUM::Server::Test;
using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::StartsWith;

TEST(MetricsEndpoint, AddressesAreHostColonPort) {
    for (const char* good : {"127.0.0.1:9100", "0.0.0.0:0", "[::1]:9100"}) {
        std::string why;
        EXPECT_TRUE(MetricsEndpoint::parseAddress(good, why)) << good << ": " << why;
    }
    const struct {
        const char* text;
        const char* why;
    } bad[] = {
        {"nowhere:9100", "host"},    {"127.0.0.1", "HOST:PORT"}, {":9100", "host"}, {"127.0.0.1:x", "port"},
        {"127.0.0.1:70000", "port"}, {"127.0.0.1:", "port"},     {"", "HOST:PORT"},
    };
    // Each message has to name the faulty part and quote the whole text as it was given, so the
    // empty address shows up as ''.
    for (const auto& c : bad) {
        std::string why;
        EXPECT_FALSE(MetricsEndpoint::parseAddress(c.text, why)) << c.text;
        EXPECT_THAT(why, HasSubstr(c.why)) << c.text;
        EXPECT_THAT(why, HasSubstr(std::string("'") + c.text + "'"));
    }
}

namespace {

// An endpoint with small limits on a loop of its own, answering "up 1".
class Endpoint {
public:
    // Port 0 lets the system choose a free port, which getPort() then tells. The limits are 256
    // bytes for a request, 300 ms to finish it and 2 connections at a time. The endpoint starts
    // before the thread does, so run() finds work and does not return at once.
    Endpoint()
        : endpoint(io, "127.0.0.1:0",
                   [this] {
                       ++renders;
                       return std::string("up 1\n");
                   },
                   {256, 300ms, 2}) {
        endpoint.start();
        loop = std::thread([this] { io.run(); });
    }
    // The order matters: run() returns only when the endpoint has no work left, so a join without
    // the stop would hang.
    ~Endpoint() {
        stop();
        loop.join();
    }
    void stop() {
        // Once stopped, the loop may have run out of work and ended.
        if (std::exchange(stopped, true))
            return;
        // The endpoint is stopped on the loop's thread, where its handlers run, so the two cannot
        // overlap. The lambda refers to a promise on this stack frame, so the wait must outlast
        // it.
        std::promise<void> done;
        asio::post(io, [&] {
            endpoint.stop();
            done.set_value();
        });
        done.get_future().wait();
    }
    // Members are built in this order and destroyed in reverse: the endpoint needs the io_context
    // before it and must be gone before it.
    asio::io_context io;
    // Written on the loop's thread and read by the test's thread, hence atomic.
    std::atomic<int> renders{0};
    MetricsEndpoint endpoint;
    std::thread loop;
    bool stopped = false;
};

} // namespace

TEST(MetricsEndpoint, AnswersOneRequestAndClosesWhateverItIs) {
    Endpoint server;
    const std::uint16_t port = server.endpoint.getPort();
    EXPECT_EQ(scrape(port), "up 1\n");
    // The last request never ends its header: at over 400 bytes it passes the limit of 256 and is
    // answered without waiting for the blank line.
    const struct {
        std::string request;
        const char* status;
    } cases[] = {
        {"GET /metrics?x=1 HTTP/1.0\r\n\r\n", "HTTP/1.1 200 OK"},
        {"GET /other HTTP/1.1\r\n\r\n", "HTTP/1.1 404"},
        {"POST /metrics HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405"},
        {"hello\r\n\r\n", "HTTP/1.1 400"},
        {"GET /metrics HTTP/1.1\r\nX-Long: " + std::string(400, 'x'), "HTTP/1.1 431"},
    };
    for (const auto& c : cases)
        EXPECT_THAT(httpRequest(port, c.request), StartsWith(c.status)) << c.request.substr(0, 40);
    const std::string head = httpRequest(port, "HEAD /metrics HTTP/1.1\r\n\r\n");
    EXPECT_THAT(head, StartsWith("HTTP/1.1 200 OK"));
    // HEAD announces the length of the body it leaves out: "up 1\n" is 5 bytes. Nothing may follow
    // the blank line.
    EXPECT_THAT(head, HasSubstr("Content-Length: 5\r\n"));
    EXPECT_EQ(head.substr(head.find("\r\n\r\n")), "\r\n\r\n");
}

TEST(MetricsEndpoint, SlowScrapersAreCutOffAndCannotCrowdOutTheRest) {
    Endpoint server;
    const std::uint16_t port = server.endpoint.getPort();
    // Two connections that never finish their request hold every place...
    auto silent = [port] {
        return httpRequest(port, "GET /metrics HTTP/1.1\r\n", 10s);
    };
    auto first = std::async(std::launch::async, silent);
    auto second = std::async(std::launch::async, silent);
    // Long enough for both connections to take their places, yet well short of the 300 ms after
    // which they lose them.
    std::this_thread::sleep_for(100ms);
    // ...so a third is closed unanswered, at once,
    EXPECT_EQ(httpRequest(port, "GET /metrics HTTP/1.1\r\n\r\n", 10s), "");
    // and the two are closed when their time is up, well before the client's own limit,
    EXPECT_EQ(first.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(first.get(), "");
    EXPECT_EQ(second.get(), "");
    // after which a scrape is answered again.
    EXPECT_EQ(scrape(port), "up 1\n");
    // An unchanged count after the stop shows that the late request did not reach the render
    // callback.
    const int renders = server.renders.load();
    server.stop();
    EXPECT_EQ(httpRequest(port, "GET /metrics HTTP/1.1\r\n\r\n", 1s), "");
    EXPECT_EQ(server.renders.load(), renders);
}

// Two shards stand for two threads, and render() adds them up: 2 + 3 roads make 5. The number of
// players is not kept in the shards but handed to render().
TEST(Metrics, TheExpositionSumsTheThreadsAndEscapesLabels) {
    Metrics metrics(2);
    metrics.shard(0).observe(300us);
    metrics.shard(1).observe(2s);
    metrics.shard(1).observe(1ms);
    Metrics::Shard::add(metrics.shard(0).changes[static_cast<std::size_t>(Metrics::Change::Road)], 2);
    Metrics::Shard::add(metrics.shard(1).changes[static_cast<std::size_t>(Metrics::Change::Road)], 3);
    Metrics::Shard::add(metrics.shard(1).relays, 7);
    // The cause holds a quote, a backslash and a newline, the three characters that a label value
    // must escape. Giving it twice must raise one series to 2, not make two series.
    metrics.refused("said \"no\"\\\nthen");
    metrics.refused("said \"no\"\\\nthen");
    const std::string text = metrics.render(3);

    EXPECT_EQ(figure(text, "lumenfold_players_online"), 3);
    EXPECT_EQ(figure(text, "lumenfold_relays_total"), 7);
    EXPECT_EQ(figure(text, "lumenfold_world_changes_total{kind=\"road\"}"), 5);
    EXPECT_EQ(figure(text, "lumenfold_refusals_total{cause=\"said \\\"no\\\"\\\\\\nthen\"}"), 2);
    // Buckets count everything up to their bound; 1 ms falls in its own bucket.
    const struct {
        // Buckets are cumulative: 300 us first counts at 0.0005, 1 ms joins it at 0.001, and 2 s
        // lies above the bound of 1, so only +Inf reaches 3. The sum is 0.0003 + 0.001 + 2 =
        // 2.0013.
        const char* le;
        double count;
    } buckets[] = {{"0.00025", 0}, {"0.0005", 1}, {"0.001", 2}, {"0.5", 2}, {"1", 2}, {"+Inf", 3}};
    for (const auto& b : buckets)
        EXPECT_EQ(figure(text, std::string("lumenfold_move_relay_seconds_bucket{le=\"") + b.le + "\"}"),
                  b.count)
            << b.le;
    EXPECT_EQ(figure(text, "lumenfold_move_relay_seconds_count"), 3);
    EXPECT_NEAR(figure(text, "lumenfold_move_relay_seconds_sum").value_or(0), 2.0013, 1e-9);
    // Every series has its HELP and TYPE.
    for (const char* name : {"lumenfold_sent_bytes_total", "lumenfold_received_bytes_total",
                             "process_resident_memory_bytes", "lumenfold_move_relay_seconds"}) {
        // The space after the name keeps a longer name with the same beginning from matching.
        EXPECT_THAT(text, HasSubstr(std::string("# HELP ") + name + " "));
        EXPECT_THAT(text, HasSubstr(std::string("# TYPE ") + name + " "));
    }
}
