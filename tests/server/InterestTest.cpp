// Interest management seen by a player standing at the start: players in view
// are heard at full rate and in order, those beyond it thinned to their latest
// state with a stop heard at once, those across the map once they stray from
// where the watcher's copy of them would be, and joins, chat, felled trees and
// quits from anywhere.
#include "tests/server/ServerHarness.hpp"
#include "tests/server/TestClient.hpp"

#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

using namespace LUM::Server;
using namespace LUM::Server::Test;

namespace {

constexpr float start = 11520;

struct Move {
    float x;
    float speedX;
};

// Every frame the client hears until it has been quiet for `quiet`: moves by
// sender, the rest as described.
struct Heard {
    std::map<int, std::vector<Move>> moves;
    std::vector<std::string> others;
};

Heard listen(TestClient& client, std::chrono::milliseconds quiet) {
    Heard heard;
    for (;;) {
        const std::string frame = next(client, quiet);
        if (frame == "nothing" || frame == "closed")
            return heard;
        std::istringstream words(frame);
        std::string kind;
        int number = 0;
        float x = 0, y = 0, z = 0, speedX = 0;
        words >> kind >> number >> x >> y >> z >> speedX;
        if (kind == "move")
            heard.moves[number].push_back({x, speedX});
        else
            heard.others.push_back(frame);
    }
}

std::vector<float> xs(const std::vector<Move>& moves) {
    std::vector<float> out;
    for (const Move& move : moves)
        out.push_back(move.x);
    return out;
}

} // namespace

TEST(Interest, NearAtFullRateFarThinnedWithStopsAtOnceDistantOnceAstrayTheRestToEveryone) {
    auto config = ServerHarness::quickConfig();
    config.interest = true;
    config.moveLimit = 1'000'000;
    config.framesPerSecond = 1e6;
    config.bytesPerSecond = 1e9;
    config.farInterval = 300ms;
    // So long that only straying can reach the distant player within the test.
    config.distantInterval = 60s;
    config.distantDrift = 50;
    config.interestTick = 20ms;
    // Watchers only listen; this test outlasts the harness's short silence.
    config.idleTimeout = 30s;
    ServerHarness harness(config);

    TestClient watcher(harness.port());
    watcher.join("Watcher");
    TestClient near(harness.port());
    near.join("Near");
    TestClient far(harness.port());
    far.join("Far");
    TestClient distant(harness.port());
    distant.join("Distant");
    TestClient beside(harness.port());
    beside.join("Beside");
    EXPECT_EQ(listen(watcher, 200ms).others,
              (std::vector<std::string>{"info 2 'Near' 11520 11520 0 new", "info 3 'Far' 11520 11520 0 new",
                                        "info 4 'Distant' 11520 11520 0 new",
                                        "info 5 'Beside' 11520 11520 0 new"}));

    // Just inside the view plus margin; past it by a view; across the map.
    const float nearX = start + 1200, farX = start + 2500, distantX = 1000;
    near.move({nearX, start, 0});
    far.move({farX, start, 0});
    distant.move({distantX, start, 0});
    Heard placed = listen(watcher, 200ms);
    EXPECT_EQ(xs(placed.moves[2]), std::vector<float>{nearX});
    EXPECT_EQ(xs(placed.moves[3]), std::vector<float>{farX});
    EXPECT_EQ(xs(placed.moves[4]), std::vector<float>{distantX});

    // All walk east, 30 steps each, in a burst far shorter than the far
    // interval; one walks right beside the watcher, the other at the edge of its view.
    std::vector<float> walked, walkedBeside;
    for (int step = 1; step <= 30; ++step) {
        const float dx = static_cast<float>(step);
        walked.push_back(nearX + dx);
        walkedBeside.push_back(start + 100 + dx);
        beside.move({start + 100 + dx, start, 0}, {270, 0, 0});
        near.move({nearX + dx, start, 0}, {270, 0, 0});
        far.move({farX + dx, start, 0}, {270, 0, 0});
        distant.move({distantX + dx, start, 0}, {270, 0, 0});
    }
    Heard walking = listen(watcher, 500ms);
    EXPECT_EQ(xs(walking.moves[2]), walked) << "every near move, in order";
    EXPECT_EQ(xs(walking.moves[5]), walkedBeside);
    const auto& farHeard = walking.moves[3];
    ASSERT_GE(farHeard.size(), 2u);
    EXPECT_LE(farHeard.size(), 4u) << "far moves are thinned";
    EXPECT_EQ(farHeard.front().x, farX + 1) << "the change of speed goes at once";
    EXPECT_EQ(farHeard.back().x, farX + 30) << "and the latest state follows";
    for (std::size_t i = 1; i < farHeard.size(); ++i)
        EXPECT_LT(farHeard[i - 1].x, farHeard[i].x);
    EXPECT_EQ(walking.moves.count(4), 0u) << "30 units from where the watcher saw it stand";

    // The distant one walks on, 100 units from where it stood: its latest state goes at once.
    distant.move({distantX + 100, start, 0}, {270, 0, 0});
    far.move({farX + 31, start, 0}, {0, 0, 0});
    distant.move({distantX + 100, start, 0}, {0, 0, 0});
    Heard stopped = listen(watcher, 500ms);
    ASSERT_EQ(stopped.moves[3].size(), 1u);
    EXPECT_EQ(stopped.moves[3][0].speedX, 0);
    ASSERT_EQ(stopped.moves[4].size(), 1u) << "the walk, not yet the stop";
    EXPECT_EQ(stopped.moves[4][0].x, distantX + 100);
    EXPECT_EQ(stopped.moves[4][0].speedX, 270);

    // It stands there, as clients do, telling the server so ten times a
    // second. The watcher's copy walks on at 270 units a second and strays
    // past 50 units within a fifth of a second: the stop follows, once.
    for (int i = 0; i < 8; ++i) {
        distant.move({distantX + 100, start, 0}, {0, 0, 0});
        std::this_thread::sleep_for(100ms);
    }
    Heard standing = listen(watcher, 300ms);
    ASSERT_EQ(standing.moves[4].size(), 1u);
    EXPECT_EQ(standing.moves[4][0].x, distantX + 100);
    EXPECT_EQ(standing.moves[4][0].speedX, 0);

    // What is not a move reaches everyone, however far.
    distant.chat("from afar");
    distant.fell(42);
    distant.disconnect();
    const Heard last = listen(watcher, 300ms);
    EXPECT_EQ(last.others, (std::vector<std::string>{"chat 4 'from afar'", "entity 42 '#REKT'", "quit 4"}));
}

TEST(Interest, OffSendsEveryMoveToEveryone) {
    auto config = ServerHarness::quickConfig();
    config.interest = false;
    config.moveLimit = 1'000'000;
    config.framesPerSecond = 1e6;
    config.bytesPerSecond = 1e9;
    ServerHarness harness(config);
    TestClient watcher(harness.port());
    TestClient distant(harness.port());
    ASSERT_NO_FATAL_FAILURE(joinPair(watcher, "Watcher", distant, "Distant"));
    std::vector<float> walked;
    for (int step = 1; step <= 30; ++step) {
        walked.push_back(1000.0f + static_cast<float>(step));
        distant.move({walked.back(), start, 0}, {270, 0, 0});
    }
    EXPECT_EQ(xs(listen(watcher, 300ms).moves[2]), walked);
}
