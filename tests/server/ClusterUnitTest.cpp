#include "server/BusEnvelope.hpp"
#include "server/MoveSequence.hpp"
#include "server/Secrets.hpp"
#include "server/ServerRoster.hpp"

#include <gtest/gtest.h>

using namespace LUM::Server;

TEST(BusEnvelope, RoundTripsAndSkipsWhatItCannotRead) {
    const BusEnvelope move{BusEnvelope::Kind::Chat, 3, 0xFFFFFFFFu, 0x01020304u, std::string("line\0x", 6)};
    const std::string bytes = move.encode();
    EXPECT_EQ(bytes.size(), BusEnvelope::headerSize + 6);
    EXPECT_EQ(BusEnvelope::decode(bytes), move);

    std::string newer = bytes;
    newer[0] = 2;
    std::string unknownKind = bytes;
    unknownKind[1] = 99;
    for (const std::string& bad : {bytes.substr(0, BusEnvelope::headerSize - 1), newer, unknownKind})
        EXPECT_FALSE(BusEnvelope::decode(bad).has_value());
}

TEST(MoveSequence, ShowsOnlyWhatIsNewerThanWhatWasShown) {
    MoveSequence order;
    struct Case {
        std::uint32_t player, sequence;
        bool shown;
    };
    const Case cases[] = {
        {1, 5, true},  {1, 5, false}, // doubled
        {1, 4, false},                // late
        {1, 7, true},  {2, 1, true},  // another player has numbers of its own
        {1, 6, false}, {2, 2, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(order.take(c.player, c.sequence), c.shown) << c.player << " #" << c.sequence;
    order.forget(1);
    EXPECT_EQ(order.size(), 1u);
}

TEST(Secrets, PasswordsAreMaskedAndTheRestKept) {
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql:///lumenfold", "postgresql:///lumenfold"},
        {"postgresql://ann:pw@db.example:5432/world", "postgresql://ann:***@db.example:5432/world"},
        {"postgresql://ann@db/world?password=pw&sslmode=require",
         "postgresql://ann@db/world?password=***&sslmode=require"},
        {"nats://ann:p%40ss@127.0.0.1:4222,nats://b:x@h2:4222",
         "nats://ann:***@127.0.0.1:4222,nats://b:***@h2:4222"},
        {"host=db password = 'a b\\' c' user=ann", "host=db password = *** user=ann"},
        {"host=db password=pw", "host=db password=***"},
        {"user=ann mypassword=x", "user=ann mypassword=x"},
        {"nats://ann@127.0.0.1:4222/path@x", "nats://ann@127.0.0.1:4222/path@x"},
    };
    for (const auto& [given, shown] : cases)
        EXPECT_EQ(withoutPassword(given), shown) << given;
}

TEST(ServerRoster, ASilentServerIsGoneOnceAndNobodyIsJudgedWhileTheLinkIsDown) {
    using namespace std::chrono_literals;
    const auto t0 = ServerRoster::Clock::time_point{} + 1h;
    ServerRoster roster(2s);
    EXPECT_TRUE(roster.heard(1, t0));
    EXPECT_TRUE(roster.heard(2, t0));
    EXPECT_FALSE(roster.heard(2, t0 + 1s));
    EXPECT_TRUE(roster.sweep(t0 + 2s).empty());
    EXPECT_EQ(roster.sweep(t0 + 2100ms), std::vector<std::uint32_t>{1});
    EXPECT_TRUE(roster.sweep(t0 + 2200ms).empty()) << "told once";
    EXPECT_FALSE(roster.isAlive(1));

    roster.heard(3, t0 + 2s);
    roster.linkDown();
    EXPECT_TRUE(roster.sweep(t0 + 10s).empty());
    roster.linkUp(t0 + 10s);
    roster.heard(3, t0 + 11s);
    EXPECT_TRUE(roster.sweep(t0 + 12s).empty()) << "each has its time again after the link comes back";
    EXPECT_EQ(roster.sweep(t0 + 12100ms), std::vector<std::uint32_t>{2});
    roster.forget(3);
    EXPECT_FALSE(roster.isAlive(3));
    EXPECT_TRUE(roster.heard(1, t0 + 13s)) << "a server that comes back is new";
}
