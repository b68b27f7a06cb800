/*
 * Plays a short game on a real server and checks that its metrics follow. It scrapes once before
 * anyone joins, lets two clients move, fell a tree, chat and be refused, then scrapes again and
 * compares. Reading a frame from Bob's side before each later scrape makes sure that the server
 * has already handled what Ann sent.
 */
#include "server/Protocol.hpp"
#include "tests/server/Scrape.hpp"
#include "tests/server/ServerHarness.hpp"
#include "tests/server/TestClient.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace LUM::Server;
using namespace LUM::Server::Test;
using testing::StartsWith;

namespace {

// A missing series fails the test but does not end it. The -1 matches no figure expected here, so
// the caller's own check fails as well in most comparisons.
double value(const std::string& exposition, const std::string& series) {
    const auto found = figure(exposition, series);
    EXPECT_TRUE(found) << series << " missing from:\n" << exposition;
    return found.value_or(-1);
}

} // namespace

TEST(Metrics, TheFiguresFollowPlay) {
    ServerConfig config = ServerHarness::quickConfig();
    // Port 0 again means a free port, so the test asks the harness which one it became.
    config.metrics = "127.0.0.1:0";
    ServerHarness server(config);
    ASSERT_NE(server.metricsPort(), 0);
    const std::string before = scrape(server.metricsPort());
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(value(before, "lumenfold_players_online"), 0);
    EXPECT_EQ(value(before, "lumenfold_move_relay_seconds_count"), 0);
    EXPECT_GT(value(before, "process_resident_memory_bytes"), 1e6);

    TestClient ann(server.port());
    TestClient bob(server.port());
    ASSERT_NO_FATAL_FAILURE(joinPair(ann, "Ann", bob, "Bob"));
    constexpr int moves = 5;
    for (int i = 0; i < moves; ++i) {
        ann.move({11520.0f + static_cast<float>(i), 11520.0f, 0.0f});
        // Bob reads each move before Ann sends the next, so all five have been relayed when the
        // loop ends.
        EXPECT_THAT(next(bob), StartsWith("move 1 ")) << i;
    }
    ann.fell(42);
    EXPECT_EQ(next(bob), "entity 42 '#REKT'");
    ann.fell(4'000'000'000u);
    // "ann" clashes with "Ann", so names are compared without regard to case. This connection
    // stays open but has not joined, and the count of players online below remains 2.
    TestClient again(server.port());
    EXPECT_EQ(again.hello("ann"), static_cast<int>(Protocol::HelloResult::NameTaken));
    // Ann's frames are handled in order: once her line arrives, the refused felling was counted.
    ann.chat("done");
    EXPECT_EQ(next(bob), "chat 1 'done'");

    const std::string during = scrape(server.metricsPort());
    EXPECT_EQ(value(during, "lumenfold_players_online"), 2);
    // Five moves, one felling and one chat line make at least 7 relays.
    EXPECT_GE(value(during, "lumenfold_relays_total"), moves + 2);
    EXPECT_EQ(value(during, "lumenfold_world_changes_total{kind=\"fell\"}"), 1);
    // A kind that has not happened still has its series, at 0; value() would fail if it were
    // absent.
    EXPECT_EQ(value(during, "lumenfold_world_changes_total{kind=\"road\"}"), 0);
    EXPECT_EQ(value(during, "lumenfold_refusals_total{cause=\"name taken\"}"), 1);
    EXPECT_EQ(value(during, "lumenfold_refusals_total{cause=\"no such tree\"}"), 1);
    EXPECT_GT(value(during, "lumenfold_received_bytes_total"),
              value(before, "lumenfold_received_bytes_total"));
    EXPECT_GT(value(during, "lumenfold_sent_bytes_total"), value(before, "lumenfold_sent_bytes_total"));

    // Bob alone hears Ann, so each move was written once, by Bob's thread.
    const double count = value(during, "lumenfold_move_relay_seconds_count");
    EXPECT_EQ(count, moves);
    EXPECT_EQ(value(during, "lumenfold_move_relay_seconds_bucket{le=\"+Inf\"}"), count);
    const double sum = value(during, "lumenfold_move_relay_seconds_sum");
    EXPECT_GT(sum, 0);
    // A loose ceiling, an average of 5 s a move, which catches a wrong unit or clock without
    // depending on the machine's speed.
    EXPECT_LT(sum, count * 5.0);

    ann.goodbye();
    // Once Bob hears that Ann quit, the server has handled her leaving, and the scrape can expect
    // 1.
    EXPECT_EQ(next(bob), "quit 1");
    EXPECT_EQ(value(scrape(server.metricsPort()), "lumenfold_players_online"), 1);
}
