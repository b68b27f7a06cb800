#include "server/Bus.hpp"

#include "tests/server/NatsServer.hpp"
#include "tests/server/ServiceTools.hpp"

#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>

using namespace LUM::Server;
using namespace std::chrono_literals;
using LUM::Server::Test::NatsServer;
using LUM::Server::Test::waitFor;
using testing::ElementsAre;
using testing::IsEmpty;
using Cell = Bus::Cell;

namespace {

// One server's end of the bus, with everything it heard.
class Listener final {
public:
    explicit Listener(const std::string& url)
        : bus({url, "test", "listener", 50ms},
              {[this](Cell cell, std::string_view message) {
                   std::lock_guard guard(lock);
                   moves.push_back(std::to_string(cell.column) + "," + std::to_string(cell.row) + ":" +
                                   std::string(message));
               },
               [this](std::string_view topic, std::string_view message) {
                   std::lock_guard guard(lock);
                   world.push_back(std::string(topic) + ":" + std::string(message));
               },
               [this](bool up) {
                   std::lock_guard guard(lock);
                   links.push_back(up);
               }}) {}

    std::vector<std::string> getMoves() {
        std::lock_guard guard(lock);
        return moves;
    }
    std::vector<std::string> getWorld() {
        std::lock_guard guard(lock);
        return world;
    }
    std::vector<bool> getLinks() {
        std::lock_guard guard(lock);
        return links;
    }
    // Waits until the world subject brought `line`.
    bool heard(const std::string& line) {
        return waitFor(
            [&] {
                const auto all = getWorld();
                return std::find(all.begin(), all.end(), line) != all.end();
            },
            5s);
    }

private:
    std::mutex lock;
    std::vector<std::string> moves;
    std::vector<std::string> world;
    std::vector<bool> links;

public:
    // Last, so that it goes first: no callback runs once it is gone.
    Bus bus;
};

class BusTest : public testing::Test {
protected:
    NatsServer nats;
};

} // namespace

TEST_F(BusTest, MovesReachOnlyTheSubscribersOfTheirCellAndStopAfterTheCellIsDropped) {
    Listener sender(nats.getUrl()), near(nats.getUrl()), far(nats.getUrl());
    const Cell nearCells[] = {{1, 2}, {2, 2}};
    near.bus.setCells(nearCells);
    const Cell farCells[] = {{30, 4}};
    far.bus.setCells(farCells);
    EXPECT_EQ(near.bus.getCells(), std::set<Cell>(std::begin(nearCells), std::end(nearCells)));
    ASSERT_TRUE(near.bus.flush(5s));
    ASSERT_TRUE(far.bus.flush(5s));

    ASSERT_TRUE(sender.bus.publishMove({1, 2}, "a"));
    ASSERT_TRUE(sender.bus.publishMove({30, 4}, "b"));
    ASSERT_TRUE(sender.bus.publishMove({5, 5}, "c"));
    ASSERT_TRUE(sender.bus.publishMove({2, 2}, "d"));
    // What one connection publishes arrives in its order, so once this is
    // here, everything before it that was going to come has come.
    ASSERT_TRUE(sender.bus.publishWorld("mark", "1"));
    ASSERT_TRUE(near.heard("mark:1"));
    ASSERT_TRUE(far.heard("mark:1"));
    EXPECT_THAT(near.getMoves(), ElementsAre("1,2:a", "2,2:d"));
    EXPECT_THAT(far.getMoves(), ElementsAre("30,4:b"));

    const Cell moved[] = {{2, 2}, {3, 2}};
    near.bus.setCells(moved);
    ASSERT_TRUE(near.bus.flush(5s));
    sender.bus.publishMove({1, 2}, "e");
    sender.bus.publishMove({3, 2}, "f");
    sender.bus.publishWorld("mark", "2");
    ASSERT_TRUE(near.heard("mark:2"));
    EXPECT_THAT(near.getMoves(), ElementsAre("1,2:a", "2,2:d", "3,2:f"));
    EXPECT_THAT(sender.getMoves(), IsEmpty());
}

TEST_F(BusTest, WorldSubjectsReachEveryServerButTheSender) {
    Listener a(nats.getUrl()), b(nats.getUrl()), c(nats.getUrl());
    ASSERT_TRUE(a.bus.publishWorld("chat", "hello"));
    ASSERT_TRUE(b.heard("chat:hello"));
    ASSERT_TRUE(c.heard("chat:hello"));
    ASSERT_TRUE(b.bus.publishWorld("quit", "7"));
    ASSERT_TRUE(a.heard("quit:7"));
    EXPECT_THAT(a.getWorld(), ElementsAre("quit:7"));
    // Another world's servers on the same NATS hear nothing of this one.
    Listener sameWorld(nats.getUrl());
    std::atomic<bool> strangerHeard = false;
    Bus other({nats.getUrl(), "otherworld", "other", 50ms},
              {nullptr, [&](std::string_view, std::string_view) { strangerHeard = true; }, nullptr});
    ASSERT_TRUE(other.flush(5s));
    ASSERT_TRUE(a.bus.publishWorld("chat", "again"));
    ASSERT_TRUE(sameWorld.heard("chat:again"));
    EXPECT_FALSE(strangerHeard);
}

TEST_F(BusTest, AfterANatsRestartTheServersReconnectAndKeepTheirCells) {
    Listener sender(nats.getUrl()), receiver(nats.getUrl());
    const Cell cells[] = {{4, 4}};
    receiver.bus.setCells(cells);
    ASSERT_TRUE(receiver.bus.flush(5s));

    nats.stop();
    ASSERT_TRUE(waitFor([&] { return !sender.bus.isConnected() && !receiver.bus.isConnected(); }, 5s));
    EXPECT_FALSE(sender.bus.publishMove({4, 4}, "lost")) << "a message while the link is down is refused";
    EXPECT_FALSE(sender.bus.publishWorld("change", "lost"));

    nats.start();
    ASSERT_TRUE(waitFor([&] { return sender.bus.isConnected() && receiver.bus.isConnected(); }, 10s));
    ASSERT_TRUE(receiver.bus.flush(5s));
    ASSERT_TRUE(sender.bus.publishMove({4, 4}, "after"));
    ASSERT_TRUE(sender.bus.publishWorld("change", "after"));
    ASSERT_TRUE(receiver.heard("change:after"));
    EXPECT_THAT(receiver.getMoves(), ElementsAre("4,4:after"));
    // The library tells of the link on a thread of its own, after the state has changed.
    EXPECT_TRUE(waitFor([&] { return receiver.getLinks().size() >= 2; }, 5s));
    EXPECT_THAT(receiver.getLinks(), ElementsAre(false, true));
}

TEST(Bus, ANatsThatDoesNotAnswerIsNamedWithoutItsPassword) {
    const auto port = LUM::Server::Test::freePort();
    try {
        Bus bus({"nats://ann:s3cret@127.0.0.1:" + std::to_string(port), "test", "lone", 50ms}, {});
        ADD_FAILURE() << "connected to nothing";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr("nats://ann:***@127.0.0.1:" + std::to_string(port)));
        EXPECT_THAT(error.what(), testing::Not(testing::HasSubstr("s3cret")));
    }
}
