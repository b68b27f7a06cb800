#include "network/Messages.hpp"
#include "tests/server/ServerHarness.hpp"
#include "tests/server/TestClient.hpp"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>

using namespace LUM::Server;
using namespace LUM::Server::Test;
using LUM::Network::Packet;
using testing::ContainsRegex;

namespace {

std::string header(std::uint32_t payloadLength) {
    std::string out(4, '\0');
    for (int i = 0; i < 3; ++i)
        out += static_cast<char>(payloadLength >> (8 * i) & 0xFF);
    return out + '\0';
}

std::string moveFrame() {
    Packet packet = LUM::Network::Messages::playerMove({1, 2, 3}, {0, 0, 0});
    packet.computeCrc();
    return packet.serialize();
}

struct HostileCase {
    const char* name;
    bool joins;        // the hostile peer becomes a player first
    int receiveBuffer; // shrinks the peer's kernel buffer when positive
    std::function<void(TestClient& hostile)> act;
    // Run on every turn of the wait, with a well-behaved player's client.
    std::function<void(TestClient& loud)> meanwhile;
    const char* reason; // what the server's drop line says
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

class HostileClient : public testing::TestWithParam<HostileCase> {};

// Reads what a client has been sent, noting each frame.
void drain(TestClient& client, std::vector<std::string>& seen, std::chrono::milliseconds timeout) {
    for (auto packet = client.receive(timeout); packet; packet = client.receive(0ms))
        seen.push_back(describe(std::move(*packet)));
}

bool contains(const std::vector<std::string>& seen, const std::string& what) {
    return std::find(seen.begin(), seen.end(), what) != seen.end();
}

// Reads until `what` has come or the time is up: other frames (the answers to
// keep-alives) may arrive first.
bool receives(TestClient& client, const std::string& what, std::chrono::milliseconds timeout) {
    std::vector<std::string> seen;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!contains(seen, what) && std::chrono::steady_clock::now() < deadline)
        drain(client, seen,
              std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                    std::chrono::steady_clock::now()));
    return contains(seen, what);
}

} // namespace

TEST_P(HostileClient, IsDroppedWhileOthersKeepPlaying) {
    const HostileCase& c = GetParam();
    auto config = ServerHarness::quickConfig();
    config.helloTimeout = 300ms;
    // Long enough that the honest pair, silent while the hostile peer joins and acts, is never taken
    // for idle on a slow machine.
    config.idleTimeout = 1s;
    config.maxQueuedBytes = 64 * 1024;
    config.socketSendBuffer = 8 * 1024;
    config.moveLimit = 1'000'000;
    config.framesPerSecond = 1e6;
    config.bytesPerSecond = 1e9;
    ServerHarness harness(config);

    TestClient a(harness.port());
    TestClient b(harness.port());
    ASSERT_NO_FATAL_FAILURE(joinPair(a, "Ann", b, "Bob"));

    TestClient hostile(harness.port(), c.receiveBuffer);
    if (c.joins) {
        hostile.join("Mallory");
        ASSERT_EQ(next(a), "info 3 'Mallory' 11520 11520 0 new");
        ASSERT_EQ(next(b), "info 3 'Mallory' 11520 11520 0 new");
    }
    c.act(hostile);

    // The well-behaved players keep talking (the idle limit is short here)
    // until the hostile peer is gone.
    std::vector<std::string> seenByA, seenByB;
    bool gone = false;
    for (int turn = 0; turn < 400 && !gone; ++turn) {
        a.send(LUM::Network::Messages::keepAlive());
        b.send(LUM::Network::Messages::keepAlive());
        if (c.meanwhile)
            c.meanwhile(a);
        drain(a, seenByA, 10ms);
        drain(b, seenByB, 10ms);
        gone = c.joins ? contains(seenByA, "quit 3") && contains(seenByB, "quit 3") : hostile.waitClosed(1ms);
    }
    EXPECT_TRUE(gone);
    EXPECT_TRUE(hostile.waitClosed());
    for (const auto& seen : {seenByA, seenByB})
        for (const auto& frame : seen)
            EXPECT_TRUE(frame == "quit 3" || frame.starts_with("move 1 ") || frame == "core 0 48807")
                << frame;

    b.chat("still here");
    EXPECT_TRUE(receives(a, "chat 2 'still here'", 2s));

    EXPECT_THAT(harness.stop(), ContainsRegex(std::string("Dropped .*: ") + c.reason));
}

INSTANTIATE_TEST_SUITE_P(
    Server, HostileClient,
    testing::Values(HostileCase{"RandomBytes",
                                false,
                                0,
                                [](TestClient& hostile) {
                                    std::mt19937 random(7);
                                    std::string noise(4096, '\0');
                                    for (char& byte : noise)
                                        byte = static_cast<char>(random());
                                    hostile.sendRaw(noise);
                                },
                                {},
                                ".*(too long|bad CRC)"},
                    HostileCase{"HugeLengthClaim",
                                false,
                                0,
                                [](TestClient& hostile) { hostile.sendRaw(header(16'777'215)); },
                                {},
                                "frame of 16777223 bytes is too long"},
                    HostileCase{"FrameJustOverTheLimit",
                                false,
                                0,
                                [](TestClient& hostile) { hostile.sendRaw(header(70'001 - 8)); },
                                {},
                                "frame of 70001 bytes is too long"},
                    HostileCase{"NoHello", false, 0, [](TestClient&) {}, {}, "no hello within 0.300 s"},
                    HostileCase{"HalfAFrameThenStall",
                                true,
                                0,
                                [](TestClient& hostile) { hostile.sendRaw(moveFrame().substr(0, 20)); },
                                {},
                                "silent for 1 s"},
                    HostileCase{"RepeatedBadCrcs",
                                true,
                                0,
                                [](TestClient& hostile) {
                                    std::string frame = moveFrame();
                                    frame[0] = static_cast<char>(frame[0] ^ 1);
                                    hostile.sendRaw(frame + frame + frame);
                                },
                                {},
                                "3 frames with a bad CRC"},
                    HostileCase{"NeverReads", true, 2048, [](TestClient&) {},
                                [](TestClient& loud) {
                                    std::string burst;
                                    for (int i = 0; i < 200; ++i)
                                        burst += moveFrame();
                                    loud.sendRaw(burst);
                                },
                                "stopped reading"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });
