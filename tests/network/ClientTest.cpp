#include "network/Client.hpp"

#include "network/Messages.hpp"
#include "network/channels/Chat.hpp"
#include "network/channels/PlayerStream.hpp"
#include "tests/network/LoopbackPeer.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace LUM::Network;
using Testing::frameOf;
using Testing::LoopbackPeer;

std::string bytes(std::initializer_list<int> values) {
    std::string result;
    for (const int v : values)
        result.push_back(static_cast<char>(v));
    return result;
}

// Records the payload of every packet it is handed; optionally fails on it as a short read would.
class Recorder final : public MessageHandler {
public:
    explicit Recorder(std::vector<std::string>& log, bool fails = false) : log(log), fails(fails) {}
    void handle(Packet& packet, const Endpoint&) override {
        log.push_back(packet.getPayload());
        if (fails)
            throw std::runtime_error("Packet reading failed!");
    }

private:
    std::vector<std::string>& log;
    bool fails;
};

constexpr std::int64_t second = 1'000'000;

class ClientTest : public ::testing::Test {
protected:
    void connect(const sf::String& name = "Ann") {
        client.connect(name);
        peer.accept();
    }

    void expectFrame(std::uint8_t channel, const std::string& payload) {
        const auto frame = peer.nextFrame();
        ASSERT_TRUE(frame.has_value()) << "no frame arrived";
        EXPECT_EQ(frame->getChannel(), channel);
        EXPECT_EQ(frame->getPayload(), payload);
    }

    // The client's threads run on their own; the game thread's update is polled until the
    // condition holds, for at most five seconds.
    template <class Condition> bool updateUntil(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            client.update();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    const std::string hello = bytes({0, 1, 0, 3, 'A', 'n', 'n'});
    const std::string keepAlive = bytes({0, 0xA7, 0xBE});
    const std::string goodbye = bytes({0, 0xAD, 0xDE});

    LoopbackPeer peer;
    std::int64_t now = 1 * second;
    Client client{peer.endpoint(), [this] {
                      return now;
                  }};
    std::vector<std::string> log;
};

TEST_F(ClientTest, StateOnlyClimbsExceptToIdleAndFailed) {
    struct Step {
        int from, to, expected;
    };
    const Step steps[] = {{0, 1, 1}, {1, 2, 2}, {2, 1, 2}, {2, -1, -1}, {-1, 2, 2}, {2, 0, 0}, {-1, 1, 1}};
    for (const auto& step : steps) {
        Client fresh;
        fresh.setState(0);
        fresh.setState(step.from);
        ASSERT_EQ(fresh.getState(), step.from);
        fresh.setState(step.to);
        EXPECT_EQ(fresh.getState(), step.expected) << step.from << " -> " << step.to;
    }
}

TEST_F(ClientTest, HelloComesFirstAndNothingSentBeforeConnectOrGoodbyeWhileConnecting) {
    client.send(Messages::chatLine("lost"));
    connect();
    expectFrame(0, hello);
    EXPECT_EQ(client.getState(), Client::Connecting);
    EXPECT_EQ(client.getLastPacketTime(), 1 * second);
    client.connect("Again"); // ignored while connecting
    client.disconnect();
    ASSERT_TRUE(peer.waitForClose());
    EXPECT_EQ(peer.unreadBytes(), 0u) << "something besides the hello was sent";
    EXPECT_EQ(client.getState(), Client::Idle);
}

TEST_F(ClientTest, KeepAliveAfterEightSecondsOfSilenceThenEveryTen) {
    connect();
    client.setChannel(9, std::make_unique<Recorder>(log));
    expectFrame(0, hello);

    now = 9 * second; // exactly 8 s of silence is not yet more than 8 s
    client.update();
    now = 9 * second + 1;
    client.update();
    expectFrame(0, keepAlive);
    now = 19 * second + 1; // not after the next allowed moment
    client.update();
    now = 19 * second + 2;
    client.update();
    expectFrame(0, keepAlive);

    // Anything received moves both times to now, so the silence starts over from there.
    now = 20 * second;
    peer.sendRaw(frameOf(9, "x"));
    ASSERT_TRUE(updateUntil([&] { return !log.empty(); }));
    EXPECT_EQ(client.getLastPacketTime(), 20 * second);
    now = 28 * second;
    client.update();
    now = 28 * second + 1;
    client.update();
    expectFrame(0, keepAlive);

    client.disconnect();
    ASSERT_TRUE(peer.waitForClose());
    EXPECT_EQ(peer.unreadBytes(), 0u) << "more keep-alives than the silences called for";
}

TEST_F(ClientTest, AcceptedClientSaysGoodbyeBeforeClosing) {
    connect();
    expectFrame(0, hello);
    peer.sendPacket(Messages::helloAnswer(0));
    ASSERT_TRUE(updateUntil([&] { return client.getState() == Client::Accepted; }));
    client.disconnect();
    expectFrame(0, goodbye);
    EXPECT_TRUE(peer.waitForClose());
    EXPECT_EQ(peer.unreadBytes(), 0u);
}

TEST_F(ClientTest, RefusalIsExplainedAndEndsWithoutGoodbye) {
    connect();
    expectFrame(0, hello);
    // The server refuses and hangs up at once; the refusal must still be read and explained.
    testing::internal::CaptureStdout();
    peer.sendPacket(Messages::helloAnswer(Messages::helloNameTaken));
    peer.close();
    ASSERT_TRUE(updateUntil([&] { return client.getState() == Client::Idle; }));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("The server refused the connection: a player with that name is already connected"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Read thread ending"), std::string::npos) << out;
}

TEST_F(ClientTest, FramesAreDispatchedInArrivalOrderWhateverTheReceiveCallsCut) {
    connect();
    client.setChannel(9, std::make_unique<Recorder>(log));

    // Two frames in one send are both handed out by the same update.
    peer.sendRaw(frameOf(9, "one") + frameOf(9, "two"));
    ASSERT_TRUE(updateUntil([&] { return !log.empty(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"one", "two"}));

    // One frame a byte at a time.
    log.clear();
    const std::string big(300, 'b');
    for (const char c : frameOf(9, big))
        peer.sendRaw(std::string(1, c));
    ASSERT_TRUE(updateUntil([&] { return !log.empty(); }));
    EXPECT_EQ(log, std::vector<std::string>{big});
}

TEST_F(ClientTest, ABadCrcDropsOnlyItsFrame) {
    connect();
    client.setChannel(9, std::make_unique<Recorder>(log));
    std::string damaged = frameOf(9, "damaged");
    damaged.back() = 'D';
    peer.sendRaw(damaged + frameOf(9, "good"));
    ASSERT_TRUE(updateUntil([&] { return !log.empty(); }));
    EXPECT_EQ(log, std::vector<std::string>{"good"});
    EXPECT_EQ(client.getDroppedFrames(), 1u);
}

TEST_F(ClientTest, AServerThatClosesEndsBothThreads) {
    connect();
    expectFrame(0, hello);
    peer.close();
    // A reader that kept looping on the closed connection would never report it: update would
    // never disconnect.
    ASSERT_TRUE(updateUntil([&] { return client.getState() == Client::Idle; }));
    client.send(Messages::chatLine("after the end")); // dropped, no crash
    client.update();
}

TEST_F(ClientTest, ConnectStartsOverAfterAFailure) {
    Client unreachable(Endpoint("127.0.0.1", 1));
    testing::internal::CaptureStdout();
    unreachable.connect("Ann");
    // The I/O threads may already be reporting their end on the same console.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Could not connect to the game server at 127.0.0.1:1\n"), std::string::npos) << out;
    EXPECT_EQ(unreachable.getState(), Client::Failed);
    unreachable.connect("Ann"); // the old threads are still there; this must not end the program
    EXPECT_EQ(unreachable.getState(), Client::Failed);
    unreachable.disconnect();
    EXPECT_EQ(unreachable.getState(), Client::Idle);
}

TEST_F(ClientTest, OfSeveralServersTheFirstThatAnswersIsJoined) {
    // Port 1 refuses at once; the name does not resolve at all; the peer answers.
    Client client({Endpoint("127.0.0.1", 1), Endpoint("no-such-host.invalid", 42242), peer.endpoint(),
                   Endpoint("127.0.0.1", 2)},
                  [] { return std::int64_t{0}; });
    testing::internal::CaptureStdout();
    client.connect("Ann");
    peer.accept();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(client.getState(), Client::Connecting);
    EXPECT_EQ(client.getServer().port, peer.endpoint().port);
    EXPECT_NE(out.find("Could not connect to the game server at 127.0.0.1:1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("at no-such-host.invalid:42242\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("127.0.0.1:2"), std::string::npos) << "tried past the one that answered: " << out;
    expectFrame(0, hello);
    client.disconnect();

    // None answers: the client fails once, having tried each.
    Client none({Endpoint("127.0.0.1", 1), Endpoint("127.0.0.1", 2)});
    testing::internal::CaptureStdout();
    none.connect("Ann");
    const std::string tried = testing::internal::GetCapturedStdout();
    EXPECT_EQ(none.getState(), Client::Failed);
    EXPECT_EQ(none.getEnding(), Client::Ending::Unreachable);
    EXPECT_NE(tried.find("at 127.0.0.1:1\n"), std::string::npos) << tried;
    EXPECT_NE(tried.find("at 127.0.0.1:2\n"), std::string::npos) << tried;
    none.disconnect();
}

TEST_F(ClientTest, HostileFramesCostOnlyThemselves) {
    connect();
    client.setChannel(9, std::make_unique<Recorder>(log));
    client.setChannel(8, std::make_unique<Recorder>(log, true));
    expectFrame(0, hello);

    const auto core = [](std::initializer_list<int> payload) {
        return frameOf(0, bytes(payload));
    };
    std::string hostile;
    hostile += frameOf(77, "no handler");
    hostile += frameOf(8, "fails while reading");
    hostile += core({9, 1, 0});       // unknown class
    hostile += core({2, 0x34, 0x12}); // unknown type
    hostile += core({2, 0x10, 0});    // OpenChannel cut short
    hostile += core({1});             // header cut short
    Packet setPosition = Messages::relayedEntityMessage(1, "SetPosition");
    Packet setName = Messages::relayedEntityMessage(1, "Man.SetName");
    Packet rekt = Messages::relayedEntityMessage(4000, "#REKT");
    for (Packet* relay : {&setPosition, &setName, &rekt}) {
        relay->computeCrc();
        hostile += relay->serialize();
    }
    hostile += frameOf(9, "still answering");
    peer.sendRaw(hostile);

    ASSERT_TRUE(updateUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log.back(), "still answering");
    EXPECT_EQ(client.getState(), Client::Connecting);
    EXPECT_GE(client.getDroppedPackets(), 2u);

    // A length claim of 16,777,215 with nothing behind it only makes the reader wait for more.
    peer.sendRaw(bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 9}));
    client.update();
    client.disconnect();
    EXPECT_TRUE(peer.waitForClose());
}

TEST_F(ClientTest, RandomBytesNeverEndTheProgram) {
    connect();
    client.setChannel(9, std::make_unique<Recorder>(log));
    std::mt19937 random(42);
    std::string noise(256 * 1024, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    peer.sendRaw(noise);
    peer.close();
    ASSERT_TRUE(updateUntil([&] { return client.getState() == Client::Idle; }));
}

TEST_F(ClientTest, OpenChannelReplacesHandlersIncludingTheCoreItself) {
    connect();
    client.setChannel(1, std::make_unique<Recorder>(log));
    peer.sendPacket(Messages::openChannel(1, Messages::playerStreamKind));
    // The Core handler is replaced, and deleted, by the very message it is handling.
    peer.sendPacket(Messages::openChannel(0, Messages::chatKind));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(updateUntil([&] { return dynamic_cast<Channels::Chat*>(client.getChannel(0)) != nullptr; }));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(dynamic_cast<Channels::PlayerStream*>(client.getChannel(1)), nullptr);
    EXPECT_NE(out.find("Registering new channel 0 (3) with cipher 0\n"), std::string::npos) << out;
    EXPECT_TRUE(log.empty());
}

} // namespace
