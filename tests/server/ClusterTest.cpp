// Several servers of one world, on a NATS and a PostgreSQL of the test's own:
// players on different servers see each other and each other's changes as on
// one server, a late joiner on another server gets the whole world, names
// hold across the servers, and a killed server or a restarted bus leaves no
// ghost and no lost world behind.
#include "network/Messages.hpp"
#include "network/WorldMessages.hpp"
#include "server/PostgresWorldStore.hpp"
#include "server/ServerMap.hpp"
#include "tests/server/NatsServer.hpp"
#include "tests/server/PostgresCluster.hpp"
#include "tests/server/Scrape.hpp"
#include "tests/server/ServerHarness.hpp"
#include "tests/server/ServerProcess.hpp"
#include "tests/server/TestClient.hpp"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <thread>

using namespace LUM::Server;
using namespace LUM::Server::Test;
namespace W = LUM::Network::WorldMessages;

namespace {

class Cluster : public testing::Test {
protected:
    Cluster() : db(postgres.createDatabase()) {
        const ServerMap map = ServerMap::load(ServerHarness::mapFile());
        tree = map.getTrees().front().entity;
        for (unsigned x = 0; x < map.getWidth() && !land; ++x)
            for (unsigned y = 0; y < map.getHeight() && !land; ++y)
                if (map.isLand(x, y))
                    land = {static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)};
    }

    [[nodiscard]] ServerConfig config() const {
        ServerConfig config = ServerHarness::quickConfig();
        config.db = db;
        config.cluster = nats.getUrl();
        config.interest = true;
        config.clusterSettle = 300ms;
        // The bots stand still between their moves, and a hello-only test client is not idle.
        config.idleTimeout = 30s;
        return config;
    }

    // The next frame whose description starts with `start`, skipping the rest; "nothing" when none came.
    static std::string await(TestClient& client, const std::string& start,
                             std::chrono::milliseconds timeout = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= 0ms)
                return "nothing";
            const std::string got = next(client, left);
            if (got.starts_with(start) || got == "closed")
                return got;
        }
    }

    // The next "info" frame about `name`.
    static std::string awaitInfo(TestClient& client, const std::string& name) {
        for (std::string got = await(client, "info");; got = await(client, "info"))
            if (got == "nothing" || got == "closed" || got.find("'" + name + "'") != std::string::npos)
                return got;
    }

    // Servers `a` and `b`, Bob on `b` and then Ann on `a`; returns what Bob was told of Ann.
    std::string annAndBob() {
        a = std::make_unique<ServerHarness>(config());
        b = std::make_unique<ServerHarness>(config());
        bob = std::make_unique<TestClient>(b->port());
        bob->join("Bob");
        ann = std::make_unique<TestClient>(a->port());
        ann->join("Ann");
        return awaitInfo(*bob, "Ann");
    }

    // The number a player's "info" frame names.
    static std::uint32_t numberIn(const std::string& info) {
        return static_cast<std::uint32_t>(std::stoul(info.substr(5)));
    }

    NatsServer nats;
    PostgresCluster postgres;
    std::string db;
    std::uint32_t tree = 0;
    std::optional<std::pair<std::uint16_t, std::uint16_t>> land;
    std::unique_ptr<ServerHarness> a, b;
    std::unique_ptr<TestClient> ann, bob;
};

TEST_F(Cluster, PlayersOnThreeServersShareOneWorld) {
    ASSERT_TRUE(land);
    const auto [roadX, roadY] = *land;
    const std::string annInfo = annAndBob();
    TestClient &ann = *this->ann, &bob = *this->bob;
    ASSERT_NE(annInfo.find("'Ann'"), std::string::npos) << annInfo;
    ASSERT_TRUE(annInfo.ends_with(" new")) << "told as a newcomer: " << annInfo;
    const std::string bobInfo = awaitInfo(ann, "Bob");
    ASSERT_NE(bobInfo.find("'Bob'"), std::string::npos) << bobInfo;
    const std::uint32_t annNumber = numberIn(annInfo), bobNumber = numberIn(bobInfo);
    EXPECT_NE(annNumber, bobNumber) << "player numbers are the world's, not each server's";

    // Near each other, every move crosses at once, and so do lines and the world's changes.
    ann.move({11600, 11500, 0}, {300, 0, 0});
    EXPECT_EQ(await(bob, "move"), "move " + std::to_string(annNumber) + " 11600 11500 0 300 0 0");
    bob.chat("hello from b");
    EXPECT_EQ(await(ann, "chat"), "chat " + std::to_string(bobNumber) + " 'hello from b'");
    ann.fell(tree);
    EXPECT_EQ(await(bob, "entity"), "entity " + std::to_string(tree) + " '#REKT'");
    bob.fell(tree);
    bob.road(roadX, roadY, true);
    const std::string road = "roads " + std::to_string(roadX) + "," + std::to_string(roadY) + "+";
    EXPECT_EQ(await(ann, "roads"), road) << "a tree felled twice falls once: no second felling came first";
    ann.act(W::trimKind, tree);
    ann.act(W::tieKind, tree);
    const std::string log = "log " + std::to_string(tree) + " 1 by ";
    EXPECT_TRUE(await(bob, "log").starts_with(log + "0 ")) << "trimmed";
    EXPECT_TRUE(await(bob, "log").starts_with(log + std::to_string(annNumber) + " ")) << "tied";
    bob.act(W::tieKind, tree);
    EXPECT_TRUE(await(bob, "log").starts_with(log + std::to_string(annNumber) + " "))
        << "one player at a time holds a log, across the servers too";
    ann.move({11700, 11500, 0});
    ann.act(W::untieKind, tree);
    const std::string rested = await(bob, log + "0 ");
    ASSERT_NE(rested, "nothing");

    // A late joiner on a third server gets the whole world and everyone in it.
    ServerHarness c(config());
    TestClient cid(c.port());
    EXPECT_EQ(cid.hello("ANN"), static_cast<int>(LUM::Network::Messages::helloNameTaken))
        << "a name in use on one server is refused on another";
    TestClient cid2(c.port());
    cid2.join("Cid");
    std::set<std::string> greeting;
    for (std::string got = next(cid2, 2s); got != "nothing"; got = next(cid2, 500ms))
        greeting.insert(got.starts_with("info") ? got.substr(0, got.find('\'', got.find('\'') + 1) + 1)
                                                : got);
    for (const std::string& expected :
         {"info " + std::to_string(annNumber) + " 'Ann'", "info " + std::to_string(bobNumber) + " 'Bob'",
          "entity " + std::to_string(tree) + " '#REKT'", road, rested})
        EXPECT_TRUE(greeting.contains(expected)) << "the late joiner misses '" << expected << "'";
}

// Near, every move crosses; in the far band a walk at one speed is thinned to a few updates and a
// turn crosses at once; farther still, almost nothing does.
TEST_F(Cluster, MovesCrossAtTheSameBandsAsOnOneServer) {
    const std::string annInfo = annAndBob();
    TestClient &ann = *this->ann, &bob = *this->bob;
    const std::string annMove = "move " + std::to_string(numberIn(annInfo)) + " ";
    // Counts Ann's moves that Bob hears while she walks 22 steps at `speed` from `x`, 11 a second.
    const auto walk = [&](float x, float speed) {
        int heard = 0;
        for (int step = 0; step < 22; ++step) {
            ann.move({x + speed * 0.09f * static_cast<float>(step), 11520, 0}, {speed, 0, 0});
            const auto until = std::chrono::steady_clock::now() + 90ms;
            for (auto left = 90ms; left > 0ms; left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   until - std::chrono::steady_clock::now()))
                if (next(bob, left).starts_with(annMove))
                    ++heard;
        }
        return heard;
    };
    EXPECT_GE(walk(11600, 100), 20) << "near: every move";
    const int far = walk(11520 + 2500, 100);
    EXPECT_GE(far, 2) << "far: the latest state twice a second";
    EXPECT_LE(far, 8) << "far: thinned";
    ann.move({11520 + 2500 + 200, 11520, 0}, {-300, 0, 0});
    EXPECT_TRUE(await(bob, annMove, 300ms).ends_with("-300 0 0")) << "far: a turn at once";
    EXPECT_LE(walk(11520 + 9000, 100), 2) << "distant: once, for the leap there";
}

TEST_F(Cluster, AKilledServerLeavesNoGhostAndTheBusAndTheDatabaseHealAfterARestart) {
    ASSERT_TRUE(land);
    const auto [roadX, roadY] = *land;
    ServerProcess killed({"--cluster", nats.getUrl(), "--db", db, "--port", "0", "--checks", "off",
                          "--threads", "2", "--exempt", "127.0.0.1"});
    ASSERT_TRUE(killed.waitForLine("as server")) << killed.getErr();
    const auto listening = killed.waitForLine("Listening on 127.0.0.1:");
    ASSERT_TRUE(listening) << killed.getErr();
    ServerHarness b(config()), c(config());
    TestClient bob(b.port());
    bob.join("Bob");
    TestClient cid(c.port());
    cid.join("Cid");
    TestClient ann(static_cast<std::uint16_t>(std::stoi(*listening)));
    ann.join("Ann");
    const std::string annInfo = awaitInfo(bob, "Ann");
    ASSERT_NE(annInfo.find("'Ann'"), std::string::npos) << annInfo;
    ann.fell(tree);
    ASSERT_EQ(await(bob, "entity"), "entity " + std::to_string(tree) + " '#REKT'");

    killed.signal(SIGKILL);
    const auto killedAt = std::chrono::steady_clock::now();
    EXPECT_EQ(await(bob, "quit", 3s), "quit " + std::to_string(numberIn(annInfo)))
        << "within 3 s of the kill the others are told its players quit";
    EXPECT_LT(std::chrono::steady_clock::now() - killedAt, 3s);
    EXPECT_TRUE(PostgresWorldStore(db).isFelled(tree)) << "what it committed is kept";
    TestClient annAgain(b.port());
    EXPECT_EQ(annAgain.hello("Ann"), 0) << "a dead server's names are free again";

    // While the bus is away a change is refused and set right; once it is back, the game goes on.
    nats.stop();
    // The server's client of the bus sees the link close a moment after the bus has gone.
    std::this_thread::sleep_for(300ms);
    bob.road(roadX, roadY, true);
    EXPECT_EQ(await(bob, "roads"), "roads " + std::to_string(roadX) + "," + std::to_string(roadY) + "-");
    nats.start();
    bool heard = false;
    for (int i = 0; i < 40 && !heard; ++i) {
        bob.move({11520.0f + static_cast<float>(i), 11520, 0});
        heard = await(cid, "move", 250ms) != "nothing";
    }
    EXPECT_TRUE(heard) << "moves cross again once NATS is back";
    bob.road(roadX, roadY, true);
    const std::string tile = "roads " + std::to_string(roadX) + "," + std::to_string(roadY);
    EXPECT_EQ(await(cid, "roads"), tile + "+");

    // The same while the database is away: the servers notice within a second, refuse, and take
    // changes again once it is back.
    postgres.stop();
    std::this_thread::sleep_for(1500ms);
    bob.road(roadX, roadY, false);
    EXPECT_EQ(await(bob, "roads"), tile + "+") << "the road that still lies is shown again";
    TestClient dan(b.port());
    EXPECT_EQ(dan.hello("Dan"), static_cast<int>(LUM::Network::Messages::helloServerFull));
    postgres.start();
    bool taken = false;
    for (int i = 0; i < 20 && !taken; ++i) {
        bob.road(roadX, roadY, false);
        taken = await(cid, "roads", 500ms) == tile + "-";
    }
    EXPECT_TRUE(taken) << "changes are taken again once the database is back";
}

} // namespace

// An operator scrapes each server of a cluster: its players online are its own, and a move that
// reaches its players over the bus is counted and timed like one of its own players' moves.
TEST_F(Cluster, EachServersFiguresCountWhatItRelaysFromTheBus) {
    ServerConfig scraped = config();
    scraped.metrics = "127.0.0.1:0";
    ServerHarness a(scraped), b(config());
    TestClient bob(b.port());
    bob.join("Bob");
    TestClient ann(a.port());
    ann.join("Ann");
    const std::string bobInfo = awaitInfo(ann, "Bob");
    ASSERT_NE(bobInfo.find("'Bob'"), std::string::npos) << bobInfo;
    const std::string bobMoves = "move " + std::to_string(numberIn(bobInfo)) + " ";
    std::string heard;
    const auto step = [&](int i) {
        bob.move({11600.0f + 10.0f * static_cast<float>(i), 11500, 0}, {100, 0, 0});
        heard = await(ann, "move", 200ms);
        return heard.starts_with(bobMoves);
    };
    // Ann's server subscribes to the cells around her within a tick or two of her joining; until then
    // only Bob's first move, which also goes to the distant band, reaches her, and a client sends the
    // next one anyway. Three in a row cross on the cell's subject.
    int inARow = 0;
    for (int i = 0; i < 30 && inARow < 3; ++i)
        inARow = step(i) ? inARow + 1 : 0;
    ASSERT_EQ(inARow, 3) << "Bob's moves never reached Ann";
    const std::string before = scrape(a.metricsPort());
    EXPECT_EQ(figure(before, "lumenfold_players_online"), 1) << "Bob plays on the other server";

    constexpr int moves = 5;
    for (int i = 0; i < moves; ++i)
        ASSERT_TRUE(step(30 + i)) << "move " << i << ": " << heard;
    const std::string after = scrape(a.metricsPort());
    const auto grew = [&](const std::string& series) {
        return figure(after, series).value_or(0) - figure(before, series).value_or(0);
    };
    EXPECT_GE(grew("lumenfold_move_relay_seconds_count"), moves) << after;
    EXPECT_GE(grew("lumenfold_relays_total"), moves) << after;
    EXPECT_EQ(figure(after, "lumenfold_move_relay_seconds_bucket{le=\"+Inf\"}"),
              figure(after, "lumenfold_move_relay_seconds_count"));
}
