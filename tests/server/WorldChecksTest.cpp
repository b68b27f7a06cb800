// The server's word on the world: what a real player could not do is refused, neither kept nor
// relayed, and answered with what sets the sender right; what an honest player does always holds.
// The world here is a small map of forest with a strip of water, and time is passed in.
#include "actors/ManMotion.hpp"
#include "network/WorldMessages.hpp"
#include "server/GameWorld.hpp"
#include "server/Protocol.hpp"
#include "server/SqliteWorldStore.hpp"
#include "tests/server/TempDir.hpp"
#include "tests/server/TestClient.hpp"
#include "world/Biomes.hpp"

#include <asio/io_context.hpp>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace LUM::Server {
namespace {

namespace W = Network::WorldMessages;
using namespace std::chrono_literals;
using Clock = PlayerRecord::Clock;
using Verdict = GameWorld::Outcome::Verdict;

// 12 x 12 tiles: forest but for the last two columns, which are water.
ServerMap smallMap() {
    std::vector<std::uint8_t> biomes(12 * 12, Forest);
    for (unsigned y = 0; y < 12; ++y)
        biomes[10 + y * 12] = biomes[11 + y * 12] = ShWater;
    return ServerMap(12, 12, std::move(biomes));
}

// 256 x 256 tiles of grass, to walk about on.
const ServerMap& openMap() {
    static const ServerMap open(256, 256, std::vector<std::uint8_t>(256 * 256, Grass));
    return open;
}

// Every frame of `frames`, described.
std::vector<std::string> described(const std::string& frames) {
    std::vector<std::string> out;
    std::string_view rest = frames;
    Network::Packet packet;
    std::size_t size = 0;
    while (Network::Packet::extract(rest, packet, size) == Network::Packet::Extract::Ok) {
        out.push_back(Server::Test::describe(packet));
        rest.remove_prefix(size);
    }
    EXPECT_TRUE(rest.empty()) << "a frame is cut short";
    return out;
}

class WorldChecks : public testing::Test {
protected:
    Vesk::Math::Vector3 at(const ServerMap::Tree& tree, float dx = 0, float dy = 0) const {
        return {tree.x + dx, tree.y + dy, 0};
    }
    // A player who walked up to `where` and stood there for `stay`.
    PlayerRecord standing(const Vesk::Math::Vector3& where, Clock::duration stay) {
        PlayerRecord record(map, where, t0);
        (void)record.move(where, t0 + stay);
        return record;
    }
    void fellTree(const ServerMap::Tree& tree) {
        PlayerRecord chopper = standing(at(tree), 14s);
        ASSERT_EQ(world.fell(tree.entity, chopper, t0 + 14s).verdict, Verdict::Accepted);
    }

    Server::Test::TempDir dir;
    ServerMap map = smallMap();
    SqliteWorldStore store{dir.file("world.db")};
    asio::io_context storeLoop;
    std::vector<std::string> failures;
    GameWorld world{map, store, storeLoop, [this](const std::string& what) {
                        failures.push_back(what);
                    }};
    Clock::time_point t0 = Clock::now();
    const ServerMap::Tree& tree = map.getTrees().at(0);
    const ServerMap::Tree& other = map.getTrees().at(1);
};

TEST_F(WorldChecks, WhatARealPlayerCouldNotDoIsRefusedAndSetRight) {
    ASSERT_GE(map.getTrees().size(), 2u);
    fellTree(other);
    const std::string standingTree = "tree " + std::to_string(tree.entity) + " 0";
    const std::string lyingLog = "log " + std::to_string(other.entity) + " 0 by 0 " +
                                 std::to_string(static_cast<int>(other.x + W::logRestX)) + " " +
                                 std::to_string(static_cast<int>(other.y + W::logRestY)) + " 0";
    const Vesk::Math::Vector3 far = {tree.x + 3000, tree.y, 0};
    struct Case {
        const char* what;
        std::function<GameWorld::Outcome(PlayerRecord&)> change;
        // Where the player stood, and for how long.
        Vesk::Math::Vector3 from;
        Clock::duration stay;
        const char* cause;
        std::vector<std::string> correction;
    };
    const Case cases[] = {
        {"felling what is no tree",
         [&](PlayerRecord& r) { return world.fell(1, r, t0 + 20s); },
         at(tree),
         20s,
         "no such tree",
         {}},
        {"felling after 5 s of chopping",
         [&](PlayerRecord& r) { return world.fell(tree.entity, r, t0 + 5s); },
         at(tree),
         5s,
         "felled too soon",
         {standingTree}},
        {"felling from 400 units away",
         [&](PlayerRecord& r) { return world.fell(tree.entity, r, t0 + 20s); },
         at(tree, 400),
         20s,
         "felled too soon",
         {standingTree}},
        {"road on water",
         [&](PlayerRecord& r) {
             return world.road({10, 3, true}, r);
         },
         at(tree),
         1s,
         "road off the land",
         {"roads 10,3-"}},
        {"road off the map",
         [&](PlayerRecord& r) {
             return world.road({300, 3, true}, r);
         },
         at(tree),
         1s,
         "road off the land",
         {"roads 300,3-"}},
        {"road out of view",
         [&](PlayerRecord& r) {
             return world.road({0, 0, true}, r);
         },
         far,
         1s,
         "road out of view",
         {"roads 0,0-"}},
        {"chopping out of reach",
         [&](PlayerRecord& r) {
             return world.chop({tree.entity, true, 0}, 1, r, t0 + 1s);
         },
         at(tree, 400),
         1s,
         "chopping out of reach",
         {"chopping " + std::to_string(tree.entity) + " by 0"}},
        {"chopping a felled tree",
         [&](PlayerRecord& r) {
             return world.chop({other.entity, true, 0}, 1, r, t0 + 1s);
         },
         at(other),
         1s,
         "chopping a felled tree",
         {"tree " + std::to_string(other.entity) + " 1"}},
        {"stripping out of view",
         [&](PlayerRecord& r) { return world.strip(tree.entity, r); },
         far,
         1s,
         "stripping out of view",
         {standingTree}},
        {"trimming a standing tree",
         [&](PlayerRecord& r) { return world.trim(tree.entity, r); },
         at(tree),
         1s,
         "trimming a standing tree",
         {standingTree}},
        {"trimming out of view",
         [&](PlayerRecord& r) { return world.trim(other.entity, r); },
         far,
         1s,
         "trimming out of view",
         {lyingLog}},
        {"tying from 300 units away",
         [&](PlayerRecord& r) { return world.tie(other.entity, 1, r); },
         at(other, W::logRestX, W::logRestY + 300),
         1s,
         "log out of reach",
         {lyingLog}},
        {"tying a standing tree",
         [&](PlayerRecord& r) { return world.tie(tree.entity, 1, r); },
         at(tree),
         1s,
         "tying a standing tree",
         {standingTree}},
        {"untying what nobody holds",
         [&](PlayerRecord&) { return world.untie(77777, 1); },
         at(tree),
         1s,
         "no such log",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerRecord record = standing(c.from, c.stay);
        const GameWorld::Outcome outcome = c.change(record);
        EXPECT_EQ(outcome.verdict, Verdict::Refused);
        EXPECT_STREQ(outcome.cause, c.cause);
        EXPECT_TRUE(outcome.relay.empty());
        EXPECT_EQ(described(outcome.correction), c.correction);
    }
    // Nothing refused was kept: the world file has the one felling, and the greeting the same.
    EXPECT_EQ(world.getFelled(), std::vector<std::uint32_t>{other.entity});
    EXPECT_EQ(world.getRoadCount(), 0u);
    EXPECT_EQ(described(*world.greeting()),
              (std::vector<std::string>{"entity " + std::to_string(other.entity) + " '#REKT'"}));
    EXPECT_TRUE(failures.empty());
}

TEST_F(WorldChecks, ALogIsHeldByOnePlayerAtATimeDraggedAfterItAndLeftWhereItLies) {
    fellTree(other);
    const Vesk::Math::Vector3 log = at(other, W::logRestX, W::logRestY);
    PlayerRecord ann = standing(log, 1s);
    PlayerRecord bob = standing(log, 1s);
    ASSERT_EQ(world.trim(other.entity, ann).verdict, Verdict::Accepted);
    ASSERT_EQ(world.tie(other.entity, 1, ann).verdict, Verdict::Accepted);
    const GameWorld::Outcome taken = world.tie(other.entity, 2, bob);
    EXPECT_EQ(taken.verdict, Verdict::Refused);
    EXPECT_STREQ(taken.cause, "log held by another");
    EXPECT_EQ(world.untie(other.entity, 2).verdict, Verdict::Refused);

    // Ann walks 1,000 units east: the log trails 250 units behind her hand.
    const Vesk::Math::Vector3 walked{log.x + 1000, log.y, 0};
    world.moved(1, walked);
    const GameWorld::Outcome untied = world.untie(other.entity, 1);
    ASSERT_EQ(untied.verdict, Verdict::Accepted);
    const auto frames = described(untied.relay);
    ASSERT_EQ(frames.size(), 1u);
    const float handX = walked.x - 45;
    const float handY = walked.y - 64;
    // The log lies on the line from where it was to the hand, 250 units from the hand.
    Network::Packet packet;
    std::size_t size = 0;
    ASSERT_EQ(Network::Packet::extract(untied.relay, packet, size), Network::Packet::Extract::Ok);
    ASSERT_EQ(W::readKind(packet), W::logKind);
    const W::LogState state = W::readLogState(packet);
    EXPECT_EQ(state.dragger, 0u);
    EXPECT_EQ(state.flags, W::logTrimmed);
    EXPECT_NEAR(std::hypot(state.position.x - handX, state.position.y - handY), 250.0f, 0.01f);

    // Now Bob may take it; when he leaves, it comes to rest where it lies.
    PlayerRecord bobThere = standing(state.position, 1s);
    ASSERT_EQ(world.tie(other.entity, 2, bobThere).verdict, Verdict::Accepted);
    EXPECT_EQ(described(world.left(2)), (std::vector<std::string>{frames.front()}));
}

TEST_F(WorldChecks, RoadsLaidAndRemovedGreetNewcomers) {
    PlayerRecord ann = standing(at(tree), 1s);
    const unsigned x = static_cast<unsigned>(tree.x / tileSize);
    const unsigned y = static_cast<unsigned>(tree.y / tileSize);
    const auto tileX = static_cast<std::uint16_t>(x), tileY = static_cast<std::uint16_t>(y);
    EXPECT_EQ(world.road({tileX, tileY, true}, ann).verdict, Verdict::Accepted);
    EXPECT_EQ(world.road({tileX, tileY, true}, ann).verdict, Verdict::Unchanged);
    EXPECT_EQ(world.road({static_cast<std::uint16_t>(tileX + 1), tileY, true}, ann).verdict,
              Verdict::Accepted);
    EXPECT_EQ(world.road({tileX, tileY, false}, ann).verdict, Verdict::Accepted);
    const std::string laid = "roads " + std::to_string(x + 1) + "," + std::to_string(y) + "+";
    EXPECT_EQ(described(*world.greeting()), std::vector<std::string>{laid});
}

// Another server of the same world takes what this one accepted from the frames it relayed: it
// then greets a newcomer with the same world and holds the same rules, and stores none of it.
TEST_F(WorldChecks, AnotherServerAdoptsWhatWasRelayedAndGreetsWithTheSameWorld) {
    SqliteWorldStore mirrorStore{dir.file("mirror.db")};
    asio::io_context mirrorLoop;
    GameWorld mirror{map, mirrorStore, mirrorLoop, [](const std::string&) {
                     }};
    PlayerRecord ann = standing(at(tree), 1s);
    const auto tileX = static_cast<std::uint16_t>(tree.x / tileSize);
    const auto tileY = static_cast<std::uint16_t>(tree.y / tileSize);
    PlayerRecord chopper = standing(at(other), 14s);
    const Vesk::Math::Vector3 log = at(other, W::logRestX, W::logRestY);
    PlayerRecord dragger = standing(log, 1s);
    const std::function<GameWorld::Outcome()> changes[] = {
        [&] {
            return world.road({tileX, tileY, true}, ann);
        },
        [&] {
            return world.road({static_cast<std::uint16_t>(tileX + 1), tileY, true}, ann);
        },
        [&] {
            return world.road({tileX, tileY, false}, ann);
        },
        [&] { return world.strip(tree.entity, ann); },
        [&] {
            return world.chop({tree.entity, true, 0.25f}, 1, ann, t0);
        },
        [&] { return world.fell(other.entity, chopper, t0 + 14s); },
        [&] { return world.trim(other.entity, dragger); },
        [&] { return world.tie(other.entity, 3, dragger); },
    };
    for (const auto& change : changes) {
        const GameWorld::Outcome outcome = change();
        ASSERT_EQ(outcome.verdict, Verdict::Accepted) << outcome.cause;
        mirror.adopt(outcome.relay);
    }
    EXPECT_EQ(described(*mirror.greeting()), described(*world.greeting()));
    EXPECT_EQ(mirror.getRoadCount(), 1u);
    EXPECT_STREQ(mirror.tie(other.entity, 4, dragger).cause, "log held by another");
    EXPECT_EQ(mirror.fell(other.entity, chopper, t0 + 14s).verdict, Verdict::Unchanged);
    EXPECT_EQ(mirrorLoop.poll(), 0u) << "the server that accepted a change stores it, not the others";

    // Frames cut short or of no world change leave it as it was.
    const std::string greeted = *mirror.greeting();
    mirror.adopt(Server::Protocol::chatLine(1, "hi") + greeted.substr(0, greeted.size() / 2));
    EXPECT_EQ(described(*mirror.greeting()), described(greeted));
}

// A client moving by the character's own rules at 33 steps a second, sending every third step's
// position, over a network that delays each move by 20 to 120 ms and now and then stalls for half a
// second: the server believes every move and counts every second spent chopping.
TEST_F(WorldChecks, AnHonestPlayerAtNetworkJitterIsNeverRefused) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float dt = 1.0f / 33.0f;
    Vesk::Math::Vector3 position = GameWorld::startPosition;
    Vesk::Math::Vector2 speed{};
    PlayerRecord record(openMap(), position, t0);
    Clock::time_point lastArrival = t0;
    float up = 0, down = 0, left = 0, right = 0, run = 0;
    float worst = 0;
    for (int step = 1; step <= 33 * 100; ++step) {
        if (step < 33 * 12) {
            // First a long run at full speed, which leaves nothing saved for a stall.
            right = run = 1.0f;
        } else if (step % 16 == 0) {
            // Then new input every half second: any direction, walking or running.
            up = unit(random) < 0.4f ? 1.0f : 0.0f;
            down = up == 0 && unit(random) < 0.5f ? 1.0f : 0.0f;
            left = unit(random) < 0.4f ? 1.0f : 0.0f;
            right = left == 0 && unit(random) < 0.5f ? 1.0f : 0.0f;
            // Back towards the start before the edge of the map.
            if (std::abs(position.x - GameWorld::startPosition.x) > 6000.0f) {
                left = position.x > GameWorld::startPosition.x ? 1.0f : 0.0f;
                right = 1.0f - left;
            }
            if (std::abs(position.y - GameWorld::startPosition.y) > 6000.0f) {
                up = position.y > GameWorld::startPosition.y ? 1.0f : 0.0f;
                down = 1.0f - up;
            }
            run = unit(random) < 0.6f ? unit(random) : 0.0f;
        }
        const float top = ManMotion::topSpeed(run);
        speed = ManMotion::steer(speed, ManMotion::wantedDirection(up, down, left, right, top), dt, top);
        position.x += speed.x * dt;
        position.y += speed.y * dt;
        if (step % 3 != 0)
            continue;
        const auto sent =
            t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<float>(step * dt));
        auto delay = std::chrono::milliseconds(20 + static_cast<int>(unit(random) * 100));
        if (unit(random) < 0.01f)
            delay += 500ms;
        // TCP keeps the order: a move never arrives before the one sent before it.
        lastArrival = std::max(lastArrival, sent + delay);
        (void)record.move(position, lastArrival);
        worst = std::max(worst, record.getStray());
    }
    EXPECT_LT(worst, 1.0f) << "an honest move was held back";

    // Then the player walks to a tree's foot, chops for the 15 s the client counts, and fells it.
    PlayerRecord chopper(map, at(tree, 250), t0);
    auto now = t0;
    for (int move = 1; move <= 11 * 15; ++move) {
        now = t0 + std::chrono::milliseconds(move * 91 + static_cast<int>(unit(random) * 60) - 30);
        (void)chopper.move(at(tree, 250), now);
    }
    // The felling leaves with the last step and may arrive before that step's move.
    const GameWorld::Outcome felled = world.fell(tree.entity, chopper, now);
    EXPECT_EQ(felled.verdict, Verdict::Accepted) << felled.cause;
}

TEST_F(WorldChecks, ATeleportIsHeldToWhatTheCharacterCanRun) {
    const Vesk::Math::Vector3 start = GameWorld::startPosition;
    PlayerRecord record(openMap(), start, t0);
    // The spawn allowance spent first, then a second of standing still.
    (void)record.move({start.x + 900, start.y, 0}, t0);
    EXPECT_LT(record.getStray(), 1.0f);
    const auto believed = record.move({start.x + 900 + 5000, start.y, 0}, t0 + 1s);
    EXPECT_NEAR(believed.x, start.x + 900 + 675 * 1.1f, 1.0f);
    EXPECT_GT(record.getStray(), 4000.0f);
    // NaN-free and on the map, whatever is claimed.
    const auto edge = record.move({-1e9f, 1e9f, 1e9f}, t0 + 2s);
    EXPECT_GE(edge.x, -tileSize);
    EXPECT_LE(edge.y, openMap().getExtentY());
    EXPECT_LE(edge.z, 1000.0f);
}

} // namespace
} // namespace LUM::Server

namespace LUM::Server {
namespace {

// Everything a player changed is in the world file once the server stops, logs still on a rope
// included, and the next server's greeting tells a newcomer all of it.
TEST(WorldKept, RoadsBranchesAndLogsOutliveTheServer) {
    Server::Test::TempDir dir;
    const ServerMap map = smallMap();
    const ServerMap::Tree& felled = map.getTrees().at(0);
    const ServerMap::Tree& stripped = map.getTrees().at(1);
    const auto t0 = Clock::now();
    const Vesk::Math::Vector3 log{felled.x + W::logRestX, felled.y + W::logRestY, 0};
    {
        SqliteWorldStore store(dir.file("world.db"));
        asio::io_context storeLoop;
        GameWorld world(map, store, storeLoop, [](const std::string& what) { ADD_FAILURE() << what; });
        PlayerRecord ann(map, {felled.x, felled.y, 0}, t0);
        (void)ann.move({felled.x, felled.y, 0}, t0 + 14s);
        ASSERT_EQ(world.fell(felled.entity, ann, t0 + 14s).verdict, Verdict::Accepted);
        ASSERT_EQ(world.strip(stripped.entity, ann).verdict, Verdict::Accepted);
        ASSERT_EQ(world.road({1, 2, true}, ann).verdict, Verdict::Accepted);
        ann.place(log, t0 + 15s);
        ASSERT_EQ(world.trim(felled.entity, ann).verdict, Verdict::Accepted);
        ASSERT_EQ(world.tie(felled.entity, 1, ann).verdict, Verdict::Accepted);
        world.moved(1, {log.x, log.y + 600, 0});
        // The server stops with the log still on Ann's rope.
        world.letGoOfEverything();
        storeLoop.run();
    }
    SqliteWorldStore store(dir.file("world.db"));
    asio::io_context storeLoop;
    GameWorld world(map, store, storeLoop, [](const std::string& what) { ADD_FAILURE() << what; });
    const auto greeting = described(*world.greeting());
    ASSERT_EQ(greeting.size(), 4u);
    EXPECT_EQ(greeting[0], "entity " + std::to_string(felled.entity) + " '#REKT'");
    EXPECT_EQ(greeting[1], "roads 1,2+");
    EXPECT_EQ(greeting[3], "tree " + std::to_string(stripped.entity) + " 2");
    // Dragged 600 units south, the log trails 250 units behind the hand, 64 units above Ann's feet.
    const std::string rested = "log " + std::to_string(felled.entity) + " 1 by 0 ";
    ASSERT_TRUE(greeting[2].starts_with(rested)) << greeting[2];
    std::istringstream where(greeting[2].substr(rested.size()));
    float x = 0, y = 0;
    where >> x >> y;
    EXPECT_NEAR(std::hypot(x - (log.x - 45), y - (log.y + 600 - 64)), 250.0f, 1.0f);
}

} // namespace
} // namespace LUM::Server
