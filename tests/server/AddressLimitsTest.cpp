#include "server/AddressLimits.hpp"

#include <gtest/gtest.h>

using namespace LUM::Server;
using namespace std::chrono_literals;
using Verdict = AddressLimits::Verdict;

namespace {

const auto t0 = AddressLimits::Clock::time_point() + 1h;

asio::ip::address ip(const char* text) {
    return asio::ip::make_address(text);
}

AddressLimits::Settings small() {
    AddressLimits::Settings settings;
    settings.connections = 3;
    settings.pending = 2;
    settings.connectsPerSecond = 100;
    settings.joinsPerMinute = 2;
    settings.offences = 3;
    settings.ban = 10s;
    settings.maxBan = 25s;
    settings.exempt = {"10.0.0.0/8", "::1"};
    return settings;
}

} // namespace

TEST(AddressLimits, CountsConnectionsAndHandshakesPerAddressAndGivesThemBack) {
    AddressLimits limits(small());
    const auto a = ip("192.0.2.1");
    EXPECT_EQ(limits.connect(a, t0), Verdict::Allowed);
    EXPECT_EQ(limits.connect(a, t0), Verdict::Allowed);
    EXPECT_EQ(limits.connect(a, t0), Verdict::TooManyPending);
    // Another address is counted apart; one that joined no longer owes its handshake.
    EXPECT_EQ(limits.connect(ip("192.0.2.2"), t0), Verdict::Allowed);
    limits.handshakeDone(a);
    EXPECT_EQ(limits.connect(a, t0), Verdict::Allowed);
    limits.handshakeDone(a);
    EXPECT_EQ(limits.connect(a, t0), Verdict::TooManyConnections);
    limits.closed(a);
    EXPECT_EQ(limits.connect(a, t0), Verdict::Allowed);
}

TEST(AddressLimits, ConnectionsAndJoinsAreRateLimitedAcrossReconnects) {
    auto settings = small();
    settings.connectsPerSecond = 1; // bursts of 2
    AddressLimits limits(settings);
    const auto a = ip("192.0.2.1");
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(limits.connect(a, t0), Verdict::Allowed);
        limits.handshakeDone(a);
        limits.closed(a);
    }
    EXPECT_EQ(limits.connect(a, t0), Verdict::TooFast);
    EXPECT_EQ(limits.connect(a, t0 + 1s), Verdict::Allowed);
    // Joins a minute belong to the address whatever its connections did.
    EXPECT_TRUE(limits.join(a, t0));
    EXPECT_TRUE(limits.join(a, t0 + 1s));
    EXPECT_FALSE(limits.join(a, t0 + 2s));
    EXPECT_TRUE(limits.join(a, t0 + 61s));
}

TEST(AddressLimits, OffencesEarnBansThatDoubleUpToTheLongest) {
    AddressLimits limits(small());
    const auto a = ip("192.0.2.1");
    auto at = t0;
    std::vector<std::chrono::milliseconds> bans;
    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(limits.offence(a, at));
        EXPECT_FALSE(limits.offence(a, at));
        const auto ban = limits.offence(a, at);
        ASSERT_TRUE(ban);
        bans.push_back(*ban);
        EXPECT_EQ(limits.connect(a, at + *ban - 1ms), Verdict::Banned);
        at += *ban;
    }
    EXPECT_EQ(bans, (std::vector<std::chrono::milliseconds>{10s, 20s, 25s}));
    EXPECT_EQ(limits.connect(a, at), Verdict::Allowed);
    // Offences spread wider than the window never add up to a ban.
    const auto b = ip("192.0.2.2");
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(limits.offence(b, t0 + i * 30s));
}

TEST(AddressLimits, ExemptRangesAreHeldToNothingAndIpv6IsCountedByItsNetwork) {
    AddressLimits limits(small());
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(limits.connect(ip("10.1.2.3"), t0), Verdict::Allowed);
        EXPECT_EQ(limits.connect(ip("::ffff:10.9.9.9"), t0), Verdict::Allowed);
        EXPECT_EQ(limits.connect(ip("::1"), t0), Verdict::Allowed);
        EXPECT_FALSE(limits.offence(ip("10.1.2.3"), t0));
    }
    EXPECT_EQ(limits.getTracked(), 0u);
    // Two addresses of one /64 are one subscriber.
    EXPECT_EQ(limits.connect(ip("2001:db8::1"), t0), Verdict::Allowed);
    EXPECT_EQ(limits.connect(ip("2001:db8::2"), t0), Verdict::Allowed);
    EXPECT_EQ(limits.connect(ip("2001:db8::3"), t0), Verdict::TooManyPending);
    EXPECT_EQ(limits.connect(ip("2001:db8:0:1::1"), t0), Verdict::Allowed);
    EXPECT_THROW(AddressLimits({.exempt = {"10.0.0.0/33"}}), std::invalid_argument);
    EXPECT_FALSE(AddressLimits::isRange("example.org"));
    EXPECT_TRUE(AddressLimits::isRange("fe80::/10"));
}

TEST(AddressLimits, QuietAddressesAreForgottenButNotWhileBanned) {
    auto settings = small();
    settings.forgetAfter = 60s;
    settings.ban = 100s;
    settings.maxBan = 100s;
    AddressLimits limits(settings);
    const auto a = ip("192.0.2.1");
    const auto b = ip("192.0.2.2");
    EXPECT_TRUE(limits.join(a, t0));
    for (int i = 0; i < 3; ++i)
        (void)limits.offence(b, t0);
    limits.forgetQuiet(t0 + 61s);
    EXPECT_EQ(limits.getTracked(), 1u);
    EXPECT_EQ(limits.connect(b, t0 + 61s), Verdict::Banned);
}
