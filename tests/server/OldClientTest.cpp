// A client that speaks only the protocol from before the world channel, on today's server: it installs
// nothing for the world channel's kind, so it drops whatever comes on that channel and never sends on
// it, and plays on as before while players with the new client change the world around it.
#include "network/WorldMessages.hpp"
#include "tests/server/ServerHarness.hpp"
#include "tests/server/TestClient.hpp"

#include <gtest/gtest.h>
#include <string>

using namespace LUM::Server::Test;
namespace W = LUM::Network::WorldMessages;

namespace {

// What the old client dropped, counted so that the test knows the world channel was really there.
int dropped = 0;

// The next frame as the old client sees it: what arrives on the world channel is dropped unread.
std::string nextOld(TestClient& client, std::chrono::milliseconds timeout = 5s) {
    while (true) {
        auto frame = client.receive(timeout);
        if (!frame)
            return "nothing";
        if (frame->getChannel() != W::channel)
            return describe(*frame);
        ++dropped;
    }
}

TEST(OldClient, PlaysOnBesideTheWorldChannel) {
    ServerHarness harness;
    TestClient old(harness.port());
    TestClient fresh(harness.port());
    // The old client too is told of the world channel; it just installs nothing for it.
    ASSERT_NO_FATAL_FAILURE(joinPair(old, "Old", fresh, "New"));

    // The new client changes the world: roads, chopping and a felling, which reaches the old client as
    // the entity message it always was.
    fresh.road(128, 128, true);
    fresh.chop(42, true, 0.0f);
    fresh.act(W::stripKind, 45);
    fresh.fell(42);
    fresh.act(W::trimKind, 42);
    dropped = 0;
    EXPECT_EQ(nextOld(old), "entity 42 '#REKT'");
    EXPECT_GE(dropped, 2) << "the roads and the chopping came on the world channel";

    // Everything of the old protocol still travels both ways.
    old.move({11600, 11520, 0}, {80, 0, 0});
    EXPECT_EQ(next(fresh), "move 1 11600 11520 0 80 0 0");
    old.chat("still here");
    EXPECT_EQ(next(fresh), "chat 1 'still here'");
    fresh.chat("hello");
    EXPECT_EQ(nextOld(old), "chat 2 'hello'");
    old.fell(46);
    EXPECT_EQ(next(fresh), "entity 46 '#REKT'");
    EXPECT_EQ(nextOld(old, 200ms), "nothing");

    // A newcomer with the old client hears the felled trees as before, and the rest only on the
    // channel it drops.
    TestClient late(harness.port());
    late.join("Late");
    dropped = 0;
    EXPECT_EQ(nextOld(late), "info 1 'Old' 11600 11520 0 old");
    EXPECT_EQ(nextOld(late), "info 2 'New' 11520 11520 0 old");
    EXPECT_EQ(nextOld(late), "entity 42 '#REKT'");
    EXPECT_EQ(nextOld(late), "entity 46 '#REKT'");
    EXPECT_EQ(nextOld(late, 200ms), "nothing");
    EXPECT_GE(dropped, 3) << "the greeting's roads, stripped tree and trimmed log";
}

} // namespace
