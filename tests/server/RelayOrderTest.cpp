// Relays across the server's threads: several players on different threads
// move at once, and each still hears every other's moves complete and in the
// order they were sent, and a newcomer's join before its first move; the
// newcomer, joining meanwhile, hears each mover carry on, in order, from no
// earlier than where its greeting placed it (the greeting lists a snapshot
// made just before the newcomer took its seat, so it may be a move behind).
#include "network/Messages.hpp"
#include "tests/server/ServerHarness.hpp"
#include "tests/server/TestClient.hpp"

#include <gtest/gtest.h>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

using namespace LUM::Server;
using namespace LUM::Server::Test;

namespace {

// The moves a player heard, by sender number, as the x of each (the test's sequence number).
struct Heard {
    std::map<int, std::vector<int>> moves;
    std::map<int, int> greeted;                  // sender -> sequence number its greeting said
    std::map<int, std::size_t> joinedBeforeMove; // sender -> moves heard before its join (must be 0)
    std::map<int, bool> joined;
};

// Reads until `expected` moves and `infos` player announcements were heard, or nothing comes for `patience`.
void listen(TestClient& client, Heard& heard, std::size_t expected, std::chrono::milliseconds patience,
            std::size_t infos = 0) {
    std::size_t total = 0;
    while (total < expected || infos > 0) {
        const std::string frame = next(client, patience);
        std::istringstream words(frame);
        std::string kind, name;
        int number = 0;
        words >> kind >> number;
        if (kind == "info") {
            float x = 0;
            words >> std::quoted(name, '\'') >> x;
            heard.joined[number] = true;
            heard.greeted[number] = static_cast<int>(x) - 11520;
            if (infos > 0)
                --infos;
        } else if (kind == "move") {
            float x = 0;
            words >> x;
            if (!heard.joined[number])
                ++heard.joinedBeforeMove[number];
            heard.moves[number].push_back(static_cast<int>(x) - 11520);
            ++total;
        } else if (kind == "nothing" || kind == "closed") {
            return;
        }
    }
}

} // namespace

TEST(RelayOrder, EveryPlayerHearsEveryOtherInOrderAcrossThreads) {
    auto config = ServerHarness::quickConfig();
    config.moveLimit = 1'000'000;
    config.framesPerSecond = 1e6;
    config.bytesPerSecond = 1e9;
    ServerHarness harness(config);
    constexpr int movers = 6;
    constexpr int moves = 150;
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < movers; ++i) {
        clients.push_back(std::make_unique<TestClient>(harness.port()));
        std::string name = "P";
        name += std::to_string(i + 1);
        clients.back()->join(name);
    }
    // Everyone hears of everyone before the moves start: the earlier ones in
    // its greeting, the later ones as they join.
    std::vector<Heard> heard(movers);
    for (int i = 0; i < movers; ++i)
        for (int other = 1; other < movers; ++other) {
            std::istringstream words(next(*clients[i]));
            std::string kind;
            int number = 0;
            words >> kind >> number;
            ASSERT_EQ(kind, "info");
            heard[i].joined[number] = true;
        }

    // Each sends all its moves in one write, so that the server reads them on
    // its threads at the same time; a newcomer joins and moves meanwhile.
    for (auto& client : clients) {
        std::string burst;
        for (int seq = 0; seq < moves; ++seq) {
            // Numbered from 1, so that the start position reads as "no move yet".
            auto packet =
                LUM::Network::Messages::playerMove({11520.0f + static_cast<float>(seq + 1), 11520, 0}, {});
            packet.computeCrc();
            burst += packet.serialize();
        }
        client->sendRaw(burst);
    }
    TestClient late(harness.port());
    late.join("Late");
    for (int seq = 0; seq < moves; ++seq)
        late.move({11520.0f + static_cast<float>(seq + 1), 11520, 0});

    const int lateNumber = movers + 1;
    for (int i = 0; i < movers; ++i) {
        listen(*clients[i], heard[i], static_cast<std::size_t>(moves * movers), 2s);
        EXPECT_EQ(heard[i].joinedBeforeMove[lateNumber], 0u)
            << "P" << i + 1 << " heard Late move before it joined";
        for (int sender = 1; sender <= lateNumber; ++sender) {
            if (sender == i + 1)
                continue;
            const auto& got = heard[i].moves[sender];
            std::vector<int> expected(moves);
            for (int seq = 0; seq < moves; ++seq)
                expected[seq] = seq + 1;
            EXPECT_EQ(got, expected) << "P" << i + 1 << " hearing " << sender;
        }
    }

    // Late's greeting placed each mover after some of its moves; it hears the
    // rest from then or a little later, in order, to the last.
    Heard lateHeard;
    listen(late, lateHeard, 0, 2s, movers);
    std::size_t rest = 0;
    for (int sender = 1; sender <= movers; ++sender)
        rest += static_cast<std::size_t>(moves - lateHeard.greeted[sender]);
    listen(late, lateHeard, rest, 2s);
    for (int sender = 1; sender <= movers; ++sender) {
        ASSERT_TRUE(lateHeard.greeted.contains(sender));
        const auto& got = lateHeard.moves[sender];
        // Seated after the mover's last move: nothing more to hear.
        if (got.empty())
            continue;
        EXPECT_GT(got.front(), lateHeard.greeted[sender]) << "Late hearing " << sender;
        std::vector<int> expected;
        for (int seq = got.front(); seq <= moves; ++seq)
            expected.push_back(seq);
        EXPECT_EQ(got, expected) << "Late hearing " << sender;
    }
}

TEST(RelayOrder, AQuitReachesPlayersOnEveryThreadAfterTheLastMove) {
    auto config = ServerHarness::quickConfig();
    config.moveLimit = 1'000'000;
    config.framesPerSecond = 1e6;
    config.bytesPerSecond = 1e9;
    ServerHarness harness(config);
    // As many listeners as threads, so that they land on every one of them.
    constexpr int listeners = 4;
    constexpr int moves = 300;
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < listeners; ++i) {
        clients.push_back(std::make_unique<TestClient>(harness.port()));
        std::string name = "L";
        name += std::to_string(i + 1);
        clients.back()->join(name);
    }
    TestClient leaver(harness.port());
    leaver.join("Leaver");
    const int leaverNumber = listeners + 1;

    // The moves and the goodbye in one write: the server reads them in one go.
    std::string burst;
    for (int seq = 1; seq <= moves; ++seq) {
        auto packet = LUM::Network::Messages::playerMove({11520.0f + static_cast<float>(seq), 11520, 0}, {});
        packet.computeCrc();
        burst += packet.serialize();
    }
    auto goodbye = LUM::Network::Messages::goodbye();
    goodbye.computeCrc();
    burst += goodbye.serialize();
    leaver.sendRaw(burst);

    for (int i = 0; i < listeners; ++i) {
        std::vector<int> heard;
        bool quit = false;
        for (;;) {
            const std::string frame = next(*clients[i], 2s);
            std::istringstream words(frame);
            std::string kind;
            int number = 0;
            float x = 0;
            words >> kind >> number >> x;
            if (kind == "nothing" || kind == "closed")
                break;
            if (number != leaverNumber)
                continue;
            if (kind == "quit") {
                quit = true;
                break;
            }
            if (kind == "move")
                heard.push_back(static_cast<int>(x) - 11520);
        }
        EXPECT_TRUE(quit) << "L" << i + 1;
        EXPECT_EQ(heard.size(), static_cast<std::size_t>(moves)) << "L" << i + 1 << " heard the quit early";
        if (!heard.empty()) {
            EXPECT_EQ(heard.back(), moves) << "L" << i + 1;
        }
    }
}
