#include "network/Messages.hpp"
#include "tests/server/ServerHarness.hpp"
#include "tests/server/TestClient.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

using namespace LUM::Server;
using namespace LUM::Server::Test;
using LUM::Network::Packet;
using testing::HasSubstr;

namespace {

// A frame laid out by hand from its payload bytes, so that the test does not
// lean on the server's own builders.
std::string frame(std::uint8_t channel, const std::string& payload) {
    const std::uint32_t crc = Packet::crc32(payload.data(), payload.size());
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(crc >> (8 * i) & 0xFF);
    for (int i = 0; i < 3; ++i)
        out += static_cast<char>(payload.size() >> (8 * i) & 0xFF);
    out += static_cast<char>(channel);
    return out + payload;
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

const std::string at11520 = bytes({0x00, 0x00, 0x34, 0x46});
const std::string zero = bytes({0, 0, 0, 0});

} // namespace

TEST(Server, AcceptanceSequenceByteForByte) {
    ServerHarness harness;
    TestClient cat(harness.port());
    TestClient ann(harness.port());
    ASSERT_NO_FATAL_FAILURE(joinPair(cat, "Cat", ann, "Ann"));
    ann.move({100, 200, 0}, {1, 0, 0});
    ASSERT_EQ(next(cat), "move 2 100 200 0 1 0 0");
    cat.fell(42);
    cat.fell(7);
    ASSERT_EQ(next(ann), "entity 42 '#REKT'");
    ASSERT_EQ(next(ann), "entity 7 '#REKT'");

    TestClient bob(harness.port());
    bob.send(LUM::Network::Messages::hello("Bob"));
    const std::string greeting =
        frame(0, bytes({0x01, 0x01, 0x00, 0x00})) +             // HelloAnswer 0
        frame(0, bytes({0x02, 0x10, 0x00, 0x01, 0xFF, 0x00})) + // OpenChannel 1, 255, 0
        frame(0, bytes({0x02, 0x10, 0x00, 0x02, 0x03, 0x00})) + // OpenChannel 2, 3, 0
        frame(0, bytes({0x02, 0x10, 0x00, 0x03, 0x04, 0x00})) + // OpenChannel 3, 4, 0
        frame(1, bytes({0x00, 0x01, 0, 0, 0, 0x03}) + "Cat" + at11520 + at11520 + zero + bytes({0x00})) +
        frame(1, bytes({0x00, 0x02, 0, 0, 0, 0x03}) + "Ann" + bytes({0x00, 0x00, 0xC8, 0x42}) +
                     bytes({0x00, 0x00, 0x48, 0x43}) + zero + bytes({0x00})) +
        frame(0, bytes({0x02, 0xEF, 0xBE, 0x2A, 0, 0, 0, 0x05}) + "#REKT") +
        frame(0, bytes({0x02, 0xEF, 0xBE, 0x07, 0, 0, 0, 0x05}) + "#REKT");
    EXPECT_EQ(bob.receiveBytes(greeting.size()), greeting);

    const std::string newcomer =
        frame(1, bytes({0x00, 0x03, 0, 0, 0, 0x03}) + "Bob" + at11520 + at11520 + zero + bytes({0x01}));
    EXPECT_EQ(cat.receiveBytes(newcomer.size()), newcomer);
    EXPECT_EQ(ann.receiveBytes(newcomer.size()), newcomer);
    EXPECT_EQ(next(bob, 100ms), "nothing");
}

TEST(Server, PlayersSeeEachOtherJoinMoveChatAndQuit) {
    ServerHarness harness;
    TestClient a(harness.port());
    a.join("Ann");
    TestClient b(harness.port());
    b.join("B\xC3\xA9la");
    EXPECT_EQ(next(a), "info 2 'B\xC3\xA9la' 11520 11520 0 new");
    EXPECT_EQ(next(b), "info 1 'Ann' 11520 11520 0 old");

    b.move({11600, 11500.5f, -3}, {2, -1, 0});
    EXPECT_EQ(next(a), "move 2 11600 11500.5 -3 2 -1 0");
    a.chat("hello \xC3\xA9");
    EXPECT_EQ(next(b), "chat 1 'hello \xC3\xA9'");

    TestClient c(harness.port());
    c.join("Cy");
    EXPECT_EQ(next(c), "info 1 'Ann' 11520 11520 0 old");
    EXPECT_EQ(next(c), "info 2 'B\xC3\xA9la' 11600 11500.5 -3 old");
    EXPECT_EQ(next(a), "info 3 'Cy' 11520 11520 0 new");
    EXPECT_EQ(next(b), "info 3 'Cy' 11520 11520 0 new");

    a.goodbye();
    EXPECT_TRUE(a.waitClosed());
    EXPECT_EQ(next(b), "quit 1");
    EXPECT_EQ(next(c), "quit 1");
    b.disconnect();
    EXPECT_EQ(next(c), "quit 2");

    // Numbers are never reused, and the names of those who left are free again.
    TestClient d(harness.port());
    d.join("ann");
    EXPECT_EQ(next(d), "info 3 'Cy' 11520 11520 0 old");
    EXPECT_EQ(next(c), "info 4 'ann' 11520 11520 0 new");

    const std::string log = harness.stop();
    EXPECT_THAT(log, HasSubstr("Listening on 127.0.0.1:"));
    EXPECT_THAT(log, HasSubstr("Player 1 'Ann' joined from 127.0.0.1:"));
    EXPECT_THAT(log, HasSubstr("Chat from Player 1 'Ann': hello \xC3\xA9"));
    EXPECT_THAT(log, HasSubstr("Player 1 'Ann' quit (goodbye)"));
    EXPECT_THAT(log, HasSubstr("Player 2 'B\xC3\xA9la' quit (connection closed)"));
}

TEST(Server, RefusesBadTakenAndOverLimitNames) {
    auto config = ServerHarness::quickConfig();
    config.maxPlayers = 2;
    ServerHarness harness(config);
    TestClient ann(harness.port());
    ann.join("Ann");

    const struct {
        std::string name;
        int result;
    } cases[] = {
        {"", 1}, {std::string(25, 'x'), 1}, {"tab\there", 1}, {"\x1B[2J", 1}, {"ANN", 2}, {"ann", 2},
    };
    for (const auto& c : cases) {
        TestClient refused(harness.port());
        EXPECT_EQ(refused.hello(c.name), c.result) << c.name;
        EXPECT_TRUE(refused.waitClosed()) << c.name;
    }
    TestClient bob(harness.port());
    bob.join("Bob");
    TestClient third(harness.port());
    EXPECT_EQ(third.hello("Cy"), 3);
    EXPECT_TRUE(third.waitClosed());

    // None of the refused were announced.
    EXPECT_EQ(next(bob), "info 1 'Ann' 11520 11520 0 old");
    EXPECT_EQ(next(ann), "info 2 'Bob' 11520 11520 0 new");
    EXPECT_EQ(next(ann, 100ms), "nothing");
    const std::string log = harness.stop();
    EXPECT_THAT(log, HasSubstr("Refused '\\x1B[2J' from 127.0.0.1:"));
    EXPECT_THAT(log, HasSubstr("Refused 'Cy' from 127.0.0.1:"));
}

TEST(Server, FelledTreesReachOthersSurviveRestartAndReachLateJoiners) {
    ServerHarness harness;
    {
        TestClient a(harness.port());
        TestClient b(harness.port());
        ASSERT_NO_FATAL_FAILURE(joinPair(a, "Ann", b, "Bob"));
        a.fell(42);
        EXPECT_EQ(next(b), "entity 42 '#REKT'");
        // Only felled trees travel, each once; other names would let a player
        // send any message to entities on everyone's machine.
        a.fell(43, "Vesk.Music.Play");
        a.fell(44, "#rekt");
        a.fell(42);
        a.fell(0);
        b.fell(45);
        EXPECT_EQ(next(a), "entity 45 '#REKT'");
        a.fell(46);
        EXPECT_EQ(next(b), "entity 46 '#REKT'");
    }
    harness.restart();
    TestClient late(harness.port());
    late.join("Late");
    EXPECT_EQ(next(late), "entity 42 '#REKT'");
    EXPECT_EQ(next(late), "entity 45 '#REKT'");
    EXPECT_EQ(next(late), "entity 46 '#REKT'");
    EXPECT_EQ(next(late, 100ms), "nothing");
}

TEST(Server, MovesMustBeFiniteAndComeFromPlayers) {
    ServerHarness harness;
    TestClient stranger(harness.port());
    stranger.move({1, 2, 3});
    stranger.chat("before hello");
    TestClient a(harness.port());
    TestClient b(harness.port());
    ASSERT_NO_FATAL_FAILURE(joinPair(a, "Ann", b, "Bob"));
    b.move({std::numeric_limits<float>::quiet_NaN(), 0, 0});
    b.move({0, 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0});
    // A move cut short loses only itself.
    Packet shortMove;
    shortMove.setChannel(1);
    shortMove << std::uint8_t{2} << 1.0f;
    b.send(shortMove);
    b.move({5, 6, 7}, {0, 0, 1});
    EXPECT_EQ(next(a), "move 2 5 6 7 0 0 1");
    EXPECT_EQ(next(a, 100ms), "nothing");
}

TEST(Server, AKeepAliveFromAPlayerIsAnsweredSoALonePlayerHearsTheServer) {
    ServerHarness harness;
    TestClient stranger(harness.port());
    stranger.send(LUM::Network::Messages::keepAlive());
    TestClient ann(harness.port());
    ann.join("Ann");
    ann.send(LUM::Network::Messages::keepAlive());
    EXPECT_EQ(next(ann), "core 0 48807");
    EXPECT_EQ(next(ann, 100ms), "nothing");
    EXPECT_EQ(next(stranger, 100ms), "nothing");
}

TEST(Server, ChatIsCutAtACharacterAndLimitedToFiveLinesInFiveSeconds) {
    ServerHarness harness;
    TestClient a(harness.port());
    TestClient b(harness.port());
    ASSERT_NO_FATAL_FAILURE(joinPair(a, "Ann", b, "Bob"));

    const std::string split = std::string(499, 'a') + "\xC3\xA9" + "tail";
    a.chat(split);
    a.chat(std::string(700, 'b'));
    for (const char* line : {"3", "4", "5", "6", "7"})
        a.chat(line);
    // Relays keep their order, so the move marks the end of what was relayed.
    a.move({1, 1, 1});
    EXPECT_EQ(next(b), "chat 1 '" + std::string(499, 'a') + "'");
    EXPECT_EQ(next(b), "chat 1 '" + std::string(500, 'b') + "'");
    EXPECT_EQ(next(b), "chat 1 '3'");
    EXPECT_EQ(next(b), "chat 1 '4'");
    EXPECT_EQ(next(b), "chat 1 '5'");
    EXPECT_EQ(next(b), "move 1 1 1 1 0 0 0");
}

TEST(Server, ChatReachesOthersWithoutTheControlsThatWouldDriveTheirTerminals) {
    ServerHarness harness;
    TestClient a(harness.port());
    TestClient b(harness.port());
    ASSERT_NO_FATAL_FAILURE(joinPair(a, "Ann", b, "Bob"));
    // Clear the screen, retitle the window by OSC, the same by the C1 forms, a bell and a line break.
    a.chat("\x1B[2J\x1B]0;owned\x07hi \xC2\x9B"
           "2J\xC2\x9D"
           "0;t\xC2\x9C\x07"
           "caf\xC3\xA9\nbye");
    EXPECT_EQ(next(b), "chat 1 '[2J]0;ownedhi 2J0;tcaf\xC3\xA9 bye'");
    // The operator's log shows the line as relayed.
    EXPECT_THAT(harness.stop(), HasSubstr("Chat from Player 1 'Ann': [2J]0;ownedhi 2J0;tcaf\xC3\xA9 bye"));
}

TEST(Server, ANewcomerGetsNothingRelayedBeforeItJoined) {
    // Its greeting already says where the others stand. (Moves handed out
    // while the newcomer joins are the relay-order test's.)
    ServerHarness harness;
    TestClient a(harness.port());
    TestClient c(harness.port());
    ASSERT_NO_FATAL_FAILURE(joinPair(a, "Ann", c, "Cy"));
    a.move({1, 2, 3});
    EXPECT_EQ(next(c), "move 1 1 2 3 0 0 0");
    TestClient b(harness.port());
    b.join("Bob");
    EXPECT_EQ(next(b), "info 1 'Ann' 1 2 3 old");
    EXPECT_EQ(next(b), "info 2 'Cy' 11520 11520 0 old");
    EXPECT_EQ(next(c), "info 3 'Bob' 11520 11520 0 new");
    EXPECT_EQ(next(a), "info 3 'Bob' 11520 11520 0 new");
    a.move({4, 5, 6});
    EXPECT_EQ(next(b), "move 1 4 5 6 0 0 0");
}

TEST(Server, ConnectionsOwingAHelloNeverTakeAPlayersPlace) {
    auto config = ServerHarness::quickConfig();
    config.maxPlayers = 1;
    config.maxPendingConnections = 1;
    config.addressLimits.exempt = {};
    ServerHarness harness(config);
    TestClient first(harness.port());
    first.join("Ann");
    // The one handshake the server waits for is taken: the next is closed at once.
    TestClient second(harness.port());
    EXPECT_EQ(next(second, 200ms), "nothing");
    TestClient third(harness.port());
    EXPECT_TRUE(third.waitClosed(1s));
    EXPECT_EQ(second.hello("Bob"), 3);
    EXPECT_THAT(harness.stop(), HasSubstr(": too many connections owing a hello"));
}

TEST(Server, TheWorldIsSharedCheckedAndKeptWithRefusalsSetRightAndLoggedSparingly) {
    ServerConfig config = ServerHarness::quickConfig();
    config.checks = true;
    // The flood below is of changes, not of frames: the connection's own budget would drop most.
    config.framesPerSecond = 10'000;
    config.bytesPerSecond = 1'000'000;
    ServerHarness harness(config);
    {
        TestClient ann(harness.port());
        TestClient bob(harness.port());
        ASSERT_NO_FATAL_FAILURE(joinPair(ann, "Ann", bob, "Bob"));
        // The start tile is grass, in view: laid, and Bob sees it.
        ann.road(128, 128, true);
        EXPECT_EQ(next(bob), "roads 128,128+");
        // Far out of view, and a tree felled without chopping it: refused, and set right for Ann alone.
        ann.road(10, 10, true);
        EXPECT_EQ(next(ann), "roads 10,10-");
        ann.fell(42);
        EXPECT_EQ(next(ann), "tree 42 0");
        // A leap the character cannot make: Ann is told where she is, and Bob sees her there.
        ann.move({11520 + 900, 11520, 0});
        ann.move({11520 + 900 + 5000, 11520, 0});
        EXPECT_EQ(next(bob), "move 1 12420 11520 0 0 0 0");
        const std::string told = next(ann);
        EXPECT_TRUE(told.starts_with("position 124")) << told;
        const std::string moved = next(bob);
        EXPECT_TRUE(moved.starts_with("move 1 124")) << moved;
        EXPECT_EQ(next(bob, 100ms), "nothing");
        // A flood of bad roads costs Ann alone, and the log a line or two.
        for (int i = 0; i < 200; ++i)
            ann.road(10, static_cast<std::uint16_t>(i), true);
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(next(ann).starts_with("roads 10,"));
        EXPECT_EQ(next(bob, 100ms), "nothing");
    }
    const std::string log = harness.stop();
    std::size_t lines = 0;
    for (std::size_t at = log.find("Refused a change"); at != std::string::npos;
         at = log.find("Refused a change", at + 1))
        ++lines;
    EXPECT_LE(lines, 25u) << log;
    EXPECT_THAT(log, HasSubstr("Refused a change of Player 1 'Ann' from 127.0.0.1:"));
    EXPECT_THAT(log, HasSubstr("more refusals (roads too fast) from 127.0.0.1")) << log;

    // The road outlives the server and greets a newcomer.
    harness.restart();
    TestClient cid(harness.port());
    cid.join("Cid");
    EXPECT_EQ(next(cid), "roads 128,128+");
    EXPECT_EQ(next(cid, 100ms), "nothing");
}
