// Attacks on the server by small scripted clients from other loopback
// addresses, each while honest players from 127.0.0.1 (exempt, as a local bot
// farm would be) join and play: they must all be accepted and keep hearing
// each other promptly, and the attacker must be held to its bound.

#include "network/Messages.hpp"
#include "tests/server/ServerHarness.hpp"
#include "tests/server/TestClient.hpp"

#include <atomic>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using namespace LUM::Server;
using namespace LUM::Server::Test;
using LUM::Network::Packet;
namespace M = LUM::Network::Messages;
using testing::HasSubstr;

namespace {

using Clock = std::chrono::steady_clock;

// What an attack saw, for its row's own checks.
struct Seen {
    // The attack is in force.
    std::atomic<bool> ready{false};
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<unsigned> frames{0};
};

struct AttackCase {
    const char* name;
    std::function<void(ServerConfig&)> configure;
    // Sets the stage before the attack, on the server about to be attacked.
    std::function<void(ServerHarness&)> prepare;
    // Runs on a thread of its own until `stop`; `port` is the server's.
    std::function<void(std::uint16_t port, const std::atomic<bool>& stop, Seen& seen)> attack;
    // What the attack must have come to: the server's log, what the attacker saw, what a watcher heard.
    std::function<void(const std::string& log, const Seen& seen, const std::vector<std::string>& watched)>
        check;
};

void PrintTo(const AttackCase& c, std::ostream* out) {
    *out << c.name;
}

std::size_t countOf(const std::string& log, const std::string& what) {
    std::size_t count = 0;
    for (auto at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
        ++count;
    return count;
}

std::size_t countOf(const std::vector<std::string>& frames, const std::string& prefix) {
    return static_cast<std::size_t>(std::count_if(
        frames.begin(), frames.end(), [&](const std::string& f) { return f.starts_with(prefix); }));
}

// Reads everything a client is sent for `time`, counting bytes.
void soak(TestClient& client, Seen& seen, std::chrono::milliseconds time) {
    const auto until = Clock::now() + time;
    while (Clock::now() < until)
        if (auto packet = client.receive(5ms)) {
            seen.bytes += packet->getLength() + 8;
            ++seen.frames;
        }
}

class Attack : public testing::TestWithParam<AttackCase> {};

// The longest an honest move took to reach the other honest players.
constexpr auto latencyBound = 500ms;

} // namespace

TEST_P(Attack, HonestPlayersStillJoinAndHearEachOtherPromptly) {
    const AttackCase& c = GetParam();
    auto config = ServerHarness::quickConfig();
    config.helloTimeout = 300ms;
    c.configure(config);
    ServerHarness harness(config);
    if (c.prepare)
        c.prepare(harness);

    std::atomic<bool> stop{false};
    Seen seen;
    std::thread attacker([&] { c.attack(harness.port(), stop, seen); });
    // Ends the attack however the test leaves.
    const std::unique_ptr<std::thread, std::function<void(std::thread*)>> joinAttacker(&attacker,
                                                                                       [&](std::thread* t) {
                                                                                           stop = true;
                                                                                           if (t->joinable())
                                                                                               t->join();
                                                                                       });
    // Let the attack take hold before the honest players come.
    for (int i = 0; i < 500 && !seen.ready; ++i)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);

    TestClient watcher(harness.port());
    ASSERT_NO_THROW(watcher.join("Watcher"));
    std::vector<std::unique_ptr<TestClient>> honest;
    for (const char* name : {"Ann", "Bob", "Cy"}) {
        honest.push_back(std::make_unique<TestClient>(harness.port()));
        ASSERT_NO_THROW(honest.back()->join(name)) << name << " was not accepted";
    }
    std::vector<std::string> watched;
    // Joined means the others were told; under churn that waits for the next batch.
    for (std::size_t i = 0; i < honest.size(); ++i) {
        std::set<std::string> told;
        const auto until = Clock::now() + 3s;
        while (told.size() < honest.size() - 1 && Clock::now() < until)
            if (auto packet = honest[i]->receive(50ms)) {
                const std::string frame = describe(std::move(*packet));
                for (const char* name : {"'Ann'", "'Bob'", "'Cy'"})
                    if (frame.starts_with("info ") && frame.find(name) != std::string::npos)
                        told.insert(name);
            }
        ASSERT_EQ(told.size(), honest.size() - 1) << "player " << i << " was not told of the others";
    }
    auto longest = Clock::duration::zero();
    for (int turn = 1; turn <= 20; ++turn) {
        const auto sent = Clock::now();
        const float x = 20000.0f + static_cast<float>(turn);
        // Whatever Ann's number, the move names where she went.
        std::string expected = " ";
        expected += std::to_string(20000 + turn);
        expected += " 100 0 ";
        honest[0]->move({x, 100, 0});
        for (std::size_t i = 1; i < honest.size(); ++i) {
            bool heard = false;
            while (!heard && Clock::now() - sent < 2s) {
                auto packet = honest[i]->receive(100ms);
                if (!packet)
                    continue;
                const std::string frame = describe(std::move(*packet));
                heard = frame.starts_with("move ") && frame.find(expected) != std::string::npos;
            }
            EXPECT_TRUE(heard) << "turn " << turn << ": player " << i << " never heard the move";
            longest = std::max(longest, Clock::now() - sent);
        }
        for (auto packet = watcher.receive(0ms); packet; packet = watcher.receive(0ms))
            watched.push_back(describe(std::move(*packet)));
        std::this_thread::sleep_for(30ms);
    }
    EXPECT_LT(longest, latencyBound);
    stop = true;
    attacker.join();
    for (auto packet = watcher.receive(200ms); packet; packet = watcher.receive(50ms))
        watched.push_back(describe(std::move(*packet)));
    const std::string log = harness.stop();
    c.check(log, seen, watched);
}

INSTANTIATE_TEST_SUITE_P(
    Server, Attack,
    testing::Values(
        // 128 silent sockets, each re-opened as soon as the server drops it.
        AttackCase{"SilentSockets",
                   [](ServerConfig&) {},
                   {},
                   [](std::uint16_t port, const std::atomic<bool>& stop, Seen& seen) {
                       std::vector<std::unique_ptr<TestClient>> sockets;
                       seen.ready = true;
                       while (!stop) {
                           std::erase_if(sockets, [](auto& socket) { return socket->waitClosed(0ms); });
                           try {
                               while (sockets.size() < 128 && !stop)
                                   sockets.push_back(std::make_unique<TestClient>(port, 0, "127.0.0.2"));
                           } catch (const std::system_error&) {
                               // Refused before the connection was made.
                           }
                           std::this_thread::sleep_for(5ms);
                       }
                   },
                   [](const std::string& log, const Seen&, const std::vector<std::string>&) {
                       EXPECT_THAT(
                           log, testing::ContainsRegex("Refused a connection from 127.0.0.2:[0-9]+: too many "
                                                       "connections from one address owing a hello"));
                       EXPECT_THAT(log, HasSubstr("Banned 127.0.0.2"));
                   }},
        // Hello, five chat lines, goodbye, again: the limits follow the address, not the session.
        AttackCase{"ReconnectToResetTheLimits",
                   [](ServerConfig& config) { config.rosterRate = 4; },
                   {},
                   [](std::uint16_t port, const std::atomic<bool>& stop, Seen& seen) {
                       seen.ready = true;
                       for (unsigned round = 0; !stop; ++round) {
                           try {
                               TestClient loud(port, 0, "127.0.0.3");
                               if (loud.hello("Loud" + std::to_string(round)) == 0) {
                                   ++seen.frames;
                                   for (int line = 0; line < 5; ++line)
                                       loud.chat("spam");
                                   loud.goodbye();
                               }
                               loud.waitClosed(100ms);
                           } catch (const std::system_error&) {
                               // Refused before the connection was made.
                           }
                       }
                   },
                   [](const std::string& log, const Seen& seen, const std::vector<std::string>& watched) {
                       // Joins a minute and chat lines are the address's: 30 joins, 10 lines in 5 s.
                       EXPECT_LE(seen.frames.load(), 30u);
                       EXPECT_LE(countOf(watched, "chat "), 20u);
                       // Most joins and quits came and went within one batch: nobody heard of them.
                       EXPECT_LT(countOf(watched, "info "), seen.frames.load());
                       EXPECT_THAT(
                           log, testing::ContainsRegex("Refused .* from 127.0.0.3:[0-9]+: (too many joins a "
                                                       "minute|connecting too often)"));
                   }},
        // Keep-alives as fast as the socket takes them.
        AttackCase{"KeepAliveFlood",
                   [](ServerConfig&) {},
                   {},
                   [](std::uint16_t port, const std::atomic<bool>& stop, Seen& seen) {
                       TestClient flooder(port, 0, "127.0.0.4");
                       flooder.join("Flooder");
                       Packet keepAlive = M::keepAlive();
                       keepAlive.computeCrc();
                       std::string burst;
                       for (int i = 0; i < 1000; ++i)
                           burst += keepAlive.serialize();
                       seen.ready = true;
                       while (!stop && !flooder.waitClosed(0ms)) {
                           flooder.sendRaw(burst);
                           soak(flooder, seen, 1ms);
                       }
                   },
                   [](const std::string& log, const Seen& seen, const std::vector<std::string>&) {
                       EXPECT_THAT(log, HasSubstr("'Flooder' from 127.0.0.4:"));
                       EXPECT_THAT(log, HasSubstr("flooding: more than 40 frames a second"));
                       // The greeting, the others' joins and at most an echo a second.
                       EXPECT_LT(seen.bytes.load(), 2'000u);
                   }},
        // Joiners that never read the greeting of a large world.
        AttackCase{"GreetingAsAWeapon",
                   [](ServerConfig& config) {
                       config.greetingTimeout = 400ms;
                       // The kernel's buffers take a greeting of a few kB, so the joiners' stall in the
                       // server.
                       config.socketSendBuffer = 2048;
                       config.framesPerSecond = 1e6;
                       config.fellLimit = 1'000'000;
                       config.addressLimits.connections = 100;
                       config.addressLimits.pending = 100;
                       config.addressLimits.connectsPerSecond = 100;
                   },
                   [](ServerHarness& harness) {
                       // The world grows large first (fellings from the exempt address), and
                       // the restart lets the world file take them all.
                       TestClient feller(harness.port());
                       feller.join("Feller");
                       std::string fellings;
                       for (std::uint32_t tree = 1; tree <= 1'000; ++tree) {
                           Packet packet = M::entityMessage(tree, "#REKT");
                           packet.computeCrc();
                           fellings += packet.serialize();
                       }
                       feller.sendRaw(fellings);
                       feller.goodbye();
                       feller.waitClosed();
                       harness.restart();
                   },
                   [](std::uint16_t port, const std::atomic<bool>& stop, Seen& seen) {
                       std::vector<std::unique_ptr<TestClient>> joiners;
                       for (int i = 0; i < 20; ++i) {
                           joiners.push_back(std::make_unique<TestClient>(port, 4096, "127.0.0.5"));
                           joiners.back()->send(M::hello("Sink" + std::to_string(i)));
                       }
                       seen.ready = true;
                       while (!stop)
                           std::this_thread::sleep_for(10ms);
                   },
                   [](const std::string& log, const Seen&, const std::vector<std::string>&) {
                       EXPECT_THAT(log, HasSubstr("did not take its greeting within 0.400 s"));
                   }},
        // A reader far slower than what it is sent.
        AttackCase{"SlowReader",
                   [](ServerConfig& config) {
                       config.writeTimeout = 300ms;
                       config.socketSendBuffer = 2048;
                       config.framesPerSecond = 1e6;
                       config.bytesPerSecond = 1e9;
                       config.moveLimit = 1'000'000;
                   },
                   {},
                   [](std::uint16_t port, const std::atomic<bool>& stop, Seen& seen) {
                       TestClient slow(port, 4096, "127.0.0.6");
                       slow.join("Slow");
                       TestClient loud(port, 0, "127.0.0.7");
                       loud.join("Loud");
                       std::string moves;
                       for (int i = 0; i < 100; ++i) {
                           Packet packet = M::playerMove({1, 2, 3}, {0, 0, 0});
                           packet.computeCrc();
                           moves += packet.serialize();
                       }
                       seen.ready = true;
                       while (!stop) {
                           loud.sendRaw(moves);
                           soak(loud, seen, 1ms);
                           // About 2 kB a second of the 74 kB it is sent.
                           slow.readSlowly(100, 0ms);
                           std::this_thread::sleep_for(50ms);
                       }
                   },
                   [](const std::string& log, const Seen&, const std::vector<std::string>&) {
                       EXPECT_THAT(log, HasSubstr("'Slow' from 127.0.0.6:"));
                       EXPECT_THAT(log, HasSubstr("stopped reading (a write waited 0.300 s)"));
                   }},
        // Connections as fast as they go, each closed at once.
        AttackCase{"ConnectFloodAgainstTheLog",
                   [](ServerConfig&) {},
                   {},
                   [](std::uint16_t port, const std::atomic<bool>& stop, Seen& seen) {
                       seen.ready = true;
                       while (!stop) {
                           try {
                               TestClient flood(port, 0, "127.0.0.8");
                           } catch (const std::system_error&) {
                               // Refused before the connection was made.
                           }
                           ++seen.frames;
                       }
                   },
                   [](const std::string& log, const Seen& seen, const std::vector<std::string>&) {
                       ASSERT_GT(seen.frames.load(), 500u);
                       // A few lines and a summary, not a line per connection.
                       EXPECT_LT(countOf(log, "from 127.0.0.8"), 40u) << log.substr(0, 4000);
                       EXPECT_THAT(log, HasSubstr("Banned 127.0.0.8"));
                       EXPECT_THAT(
                           log, testing::ContainsRegex("\xE2\x80\xA6 and [0-9,]+ more refusals \\(banned\\) "
                                                       "from 127.0.0.8 in the last 10 s"));
                   }}),
    [](const testing::TestParamInfo<AttackCase>& info) { return std::string(info.param.name); });
