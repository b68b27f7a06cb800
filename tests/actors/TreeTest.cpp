/*
 * Drives a planted tree with clicks, updates, draws and entity messages, and checks how it is
 * chopped, stripped, felled and faded. The order of calls matters: a draw with the tree in view
 * registers it for updates, a left click starts the chopping, updates raise the progress, and the
 * first draw after the progress is full fells the tree. The fall creates a log entity and, with a
 * client connected, sends "#REKT" to the server; the same message arriving at the tree's entity
 * fells it as well.
 */
#include "actors/Tree.hpp"

#include "engine/Engine.hpp"
#include "network/Client.hpp"
#include "network/Packet.hpp"
#include "tests/actors/ActorTestWorld.hpp"
#include "world/CollisionShape.hpp"
#include "world/Physical.hpp"

#include <SFML/Network/SocketSelector.hpp>
#include <SFML/Network/TcpListener.hpp>
#include <SFML/Network/TcpSocket.hpp>
#include <chrono>
#include <gtest/gtest.h>
#include <string>

namespace LUM {
namespace {

using Testing::ActorTestWorld;

const Vesk::Math::Vector2 foot(3000, 3000);
// Spans 2600 to 3400 by 2400 to 3000, so it overlaps the tree's bounds without holding their
// lowest 56 units. An overlap is enough to keep the tree updating.
const sf::FloatRect onScreen(2600, 2400, 800, 600);
const sf::FloatRect offScreen(9000, 9000, 800, 600);
const sf::Vector2f onTheTrunk(3000, 2950);

// The world must stay declared before the tree, since members are initialised in that order and
// the tree is planted in it. Each test gets a new pair.
class TreeTest : public ::testing::Test {
protected:
    ActorTestWorld world;
    Tree& tree = world.plant<Tree>("LUM.Tree", foot);
};

TEST_F(TreeTest, StandsAsAStaticOctagonAtItsFoot) {
    const auto physicals = world.es.getEntityComponents(tree.owner, "LUM.Physical");
    ASSERT_EQ(physicals.size(), 1u);
    const auto* physical = dynamic_cast<const Physical*>(physicals[0]);
    EXPECT_TRUE(physical->getStatic());
    ASSERT_NE(physical->getShape(), nullptr);
    EXPECT_EQ(physical->getShape()->getPointCount(), 8u);
    // Measured from the foot at (3000, 3000), the bounds reach 180 to either side, 540 up and 56
    // down.
    EXPECT_EQ(tree.getBounds(), sf::FloatRect(2820, 2460, 360, 596));
}

TEST_F(TreeTest, ChoppingStopsWhenThePlayerIsOutOfReach) {
    auto& player = world.addPlayer({foot.x + 100, foot.y});
    world.draw(onScreen);
    ASSERT_TRUE(world.click(onTheTrunk, false));
    for (int i = 0; i < 33; ++i) {
        world.update();
    }
    const float chopped = tree.getProgress();
    // 33 updates make one second, and a full chop takes 15.
    EXPECT_NEAR(chopped, 1.0f / 15.0f, 1e-4);

    player.position = {foot.x + 400, foot.y};
    ASSERT_TRUE(world.click(onTheTrunk, false));
    // The click itself does not test the reach. The next update does, and it ends the chopping but
    // keeps the progress made so far.
    EXPECT_TRUE(tree.isChopping());
    world.update();
    EXPECT_FALSE(tree.isChopping());
    EXPECT_EQ(tree.getProgress(), chopped);
    EXPECT_EQ(tree.getProgressBar().getCurrent(), chopped);
}

TEST_F(TreeTest, WithoutALocalPlayerNothingIsChopped) {
    world.draw(onScreen);
    // The click is taken even with no player in the world; it is the update that finds nobody to
    // chop and stops.
    ASSERT_TRUE(world.click(onTheTrunk, false));
    world.update();
    EXPECT_FALSE(tree.isChopping());
    EXPECT_EQ(tree.getProgress(), 0.0f);
}

TEST_F(TreeTest, TheTrunkWearsDownInThreeStages) {
    world.addPlayer(foot);
    world.draw(onScreen);
    ASSERT_TRUE(world.click(onTheTrunk, false));
    const sf::IntRect whole(90, 360, 180, 180);
    const sf::IntRect notched(360, 360, 180, 180);
    const sf::IntRect deep(360, 180, 180, 180);
    EXPECT_EQ(tree.getTrunkRect(), whole);
    // Whole seconds of chopping, and the picture each shows.
    const std::pair<int, sf::IntRect> stages[] = {{4, whole}, {6, notched}, {9, notched}, {11, deep}};
    // Carries on from one stage to the next, so the second stage adds only 2 seconds to the first
    // 4. The picture changes between 4/15 and 6/15 of the progress, and again between 9/15 and
    // 11/15.
    int seconds = 0;
    for (const auto& [until, rect] : stages) {
        for (; seconds < until; ++seconds) {
            for (int i = 0; i < 33; ++i) {
                world.update();
            }
        }
        EXPECT_EQ(tree.getTrunkRect(), rect) << "after " << until << " s";
    }
}

TEST_F(TreeTest, RektFromTheNetworkFellsItOnceAndItsLogIsPlacedWhenOnScreen) {
    const unsigned before = world.countWith(Woody::registeredName);
    world.es.sendLocalMessage(tree.owner, "#REKT", 0);
    // The repeated message must change nothing: the count below allows for one new log, not two.
    world.es.sendLocalMessage(tree.owner, "#REKT", 0);
    EXPECT_TRUE(tree.isFelled());
    EXPECT_EQ(tree.getProgress(), 1.0f);
    EXPECT_EQ(world.countWith(Woody::registeredName), before + 1);

    Drovel::EntityId logEntity = 0;
    // Looks through ids 1 to 99 for the first entity with a Woody component; 0 stands for none
    // found yet.
    for (Drovel::EntityId e = 1; e < 100 && logEntity == 0; ++e) {
        if (world.es.isValid(e) && !world.es.getEntityComponents(e, Woody::registeredName).empty()) {
            logEntity = e;
        }
    }
    Woody& log = world.only<Woody>(logEntity);
    world.update(); // off screen so far: the tree is not updated and the log stays where it was made
    EXPECT_EQ(log.getPosition(), Vesk::Math::Vector2(0, 0));
    world.draw(onScreen);
    world.update();
    EXPECT_EQ(log.getPosition(), Vesk::Math::Vector2(foot.x, foot.y + 175));

    // A felled tree lets every click pass on.
    EXPECT_FALSE(world.click(onTheTrunk, true));
    EXPECT_FALSE(world.click(onTheTrunk, false));
    EXPECT_FALSE(tree.isDebranched());
}

TEST_F(TreeTest, RightClickStripsTheBranchesAndTheLogKeepsThem) {
    world.addPlayer(foot);
    world.draw(onScreen);
    EXPECT_TRUE(world.click(onTheTrunk, true));
    EXPECT_TRUE(tree.isDebranched());
    EXPECT_FALSE(tree.isChopping());
    // The branches are stripped before the fall, because the log takes over that state from the
    // tree.
    world.es.sendLocalMessage(tree.owner, "#REKT", 0);
    world.draw(onScreen);
    world.update();
    for (Drovel::EntityId e = 1; e < 100; ++e) {
        if (world.es.isValid(e) && !world.es.getEntityComponents(e, Woody::registeredName).empty()) {
            EXPECT_TRUE(world.only<Woody>(e).isDebranched());
        }
    }
}

TEST_F(TreeTest, UpdatesOnlyWhileOnScreen) {
    world.addPlayer(foot);
    world.draw(offScreen);
    EXPECT_FALSE(tree.isUpdateRegistered());
    // Clicks are matched by world position, not by what is in view, so chopping can start here
    // while the progress waits for a draw that shows the tree.
    ASSERT_TRUE(world.click(onTheTrunk, false));
    world.update();
    EXPECT_TRUE(tree.isChopping()) << "off screen the reach test must not run either";
    EXPECT_EQ(tree.getProgress(), 0.0f);
    world.draw(onScreen);
    EXPECT_TRUE(tree.isUpdateRegistered());
    world.update();
    EXPECT_GT(tree.getProgress(), 0.0f);
    world.draw(offScreen);
    EXPECT_FALSE(tree.isUpdateRegistered());
}

TEST_F(TreeTest, TheLowerOfTwoOverlappingTreesTakesTheClick) {
    Tree& lower = world.plant<Tree>("LUM.Tree", {foot.x + 50, foot.y + 100});
    // The point lies inside the bounds of both trees, so only their order decides. The lower
    // tree's foot is at y 3100, against 3000 for the other.
    EXPECT_TRUE(world.click(onTheTrunk, true));
    EXPECT_TRUE(lower.isDebranched());
    EXPECT_FALSE(tree.isDebranched());
    // This is (2821, 3057): one unit below the first tree's bounds, which end at y 3056, and left
    // of the second's, which start at x 2870.
    EXPECT_FALSE(world.click({foot.x - 179, foot.y + 57}, false)) << "outside both trees' bounds";
}

// A server on the loopback interface that reads the frames the client sends.
class FakeServer {
public:
    FakeServer() {
        // The system picks a free port, so the test cannot clash with one in use; port() tells the
        // client which it is.
        EXPECT_EQ(listener.listen(sf::Socket::AnyPort, sf::IpAddress::LocalHost), sf::Socket::Done);
    }
    [[nodiscard]] unsigned short port() const { return listener.getLocalPort(); }
    // Blocks until a connection arrives, so the client has to call connect first.
    void accept() { ASSERT_EQ(listener.accept(peer), sf::Socket::Done); }

    // The next whole frame, waiting at most a few seconds for it.
    bool nextFrame(Network::Packet& packet) {
        sf::SocketSelector selector;
        selector.add(peer);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            std::size_t size = 0;
            // The buffer is tried before the socket, because one receive may bring several frames
            // or just part of one. Bytes after the extracted frame stay for the next call.
            if (Network::Packet::extract(buffer, packet, size) == Network::Packet::Extract::Ok) {
                buffer.erase(0, size);
                return true;
            }
            // Waiting in slices of 100 ms lets the loop look at the deadline again; a slice
            // without data is no failure.
            if (!selector.wait(sf::milliseconds(100)) || !selector.isReady(peer)) {
                continue;
            }
            char bytes[256];
            std::size_t received = 0;
            if (peer.receive(bytes, sizeof bytes, received) != sf::Socket::Done) {
                return false;
            }
            buffer.append(bytes, received);
        }
        return false;
    }

private:
    sf::TcpListener listener;
    sf::TcpSocket peer;
    // Bytes received but not yet handed out as frames, kept between calls.
    std::string buffer;
};

TEST_F(TreeTest, FifteenSecondsInReachFellItAtTheNextDrawAndTellTheServer) {
    FakeServer server;
    Vesk::Engine engine(world.es, 255);
    Network::Client client(Network::Endpoint(sf::IpAddress::LocalHost, server.port()));
    engine.addService(&client);
    client.connect("chopper");
    server.accept();

    world.addPlayer({foot.x + 250, foot.y});
    world.draw(onScreen);
    ASSERT_TRUE(world.click(onTheTrunk, false));
    // At 250 units from the foot the player is within reach, so all 495 updates count and the
    // progress ends at exactly 1.
    for (int i = 0; i < 15 * 33; ++i) {
        world.update();
    }
    EXPECT_EQ(tree.getProgress(), 1.0f);
    EXPECT_FALSE(tree.isFelled()) << "the fall belongs to the draw";
    const unsigned logs = world.countWith(Woody::registeredName);
    world.draw(onScreen);
    EXPECT_TRUE(tree.isFelled());
    EXPECT_FALSE(tree.isChopping());
    EXPECT_EQ(world.countWith(Woody::registeredName), logs + 1);

    Network::Packet hello;
    // The frame sent on connecting comes first and has to be read off before the one about the
    // tree.
    ASSERT_TRUE(server.nextFrame(hello));
    Network::Packet fell;
    ASSERT_TRUE(server.nextFrame(fell));
    EXPECT_EQ(fell.getChannel(), 0);
    const std::uint32_t id = tree.owner;
    // Built from single characters because a string literal would end at the leading zero byte.
    // The entity id goes lowest byte first, so id 1 would be 01 00 00 00, and the 5 before the
    // text is its length.
    const std::string expected{'\x00',
                               '\xEF',
                               '\xBE',
                               static_cast<char>(id & 0xFF),
                               static_cast<char>((id >> 8) & 0xFF),
                               static_cast<char>((id >> 16) & 0xFF),
                               static_cast<char>((id >> 24) & 0xFF),
                               '\x05',
                               '#',
                               'R',
                               'E',
                               'K',
                               'T'};
    EXPECT_EQ(fell.getPayload(), expected);
    client.disconnect();
    // The client is declared after the engine and so destroyed before it; it is taken out here so
    // that the engine is not left with a pointer to it.
    engine.removeService<Network::Client>();
}

TEST_F(TreeTest, FallsWithoutAConnection) {
    world.addPlayer(foot);
    world.draw(onScreen);
    ASSERT_TRUE(world.click(onTheTrunk, false));
    for (int i = 0; i < 15 * 33; ++i) {
        world.update();
    }
    world.draw(onScreen);
    EXPECT_TRUE(tree.isFelled());
}

} // namespace
} // namespace LUM

namespace LUM {
namespace {

// The crown fades within 0.2 s while it hides the local player's character, only that tree's, and comes
// back as quickly when the character steps out in front of the trunk.
TEST_F(TreeTest, TheCrownFadesOverThePlayerAndComesBack) {
    Tree& beside = world.plant<Tree>("LUM.Tree", {foot.x + 500, foot.y});
    auto& player = world.addPlayer({foot.x + 20, foot.y - 150});
    // Each frame draws before it updates, so the tree is registered by the time the first update
    // runs.
    const auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            world.draw(onScreen);
            world.update();
        }
    };
    frames(1);
    EXPECT_TRUE(tree.isCovering());
    EXPECT_FALSE(beside.isCovering());
    // With the first frame that makes 7, or 7/33 = 0.21 s, just over the 0.2 s the fade needs. The
    // way back below gets 7 frames too.
    frames(6); // 0.21 s
    EXPECT_NEAR(tree.getCrownOpacity(), Tree::fadedCrown, 1e-4);
    EXPECT_EQ(beside.getCrownOpacity(), 1.0f);

    player.position = {foot.x + 20, foot.y + 60};
    frames(7);
    EXPECT_FALSE(tree.isCovering());
    EXPECT_EQ(tree.getCrownOpacity(), 1.0f);
}

TEST_F(TreeTest, OnlyACharacterBehindTheCrownIsCovered) {
    struct Case {
        Vesk::Math::Vector2 feet;
        bool covered;
    };
    // Offsets are from the foot. The second case is 10 units beyond the tree's bounds at the side
    // and still counts as covered, while 260 to the side does not.
    const Case cases[] = {
        {{foot.x, foot.y - 150}, true},        // right behind the trunk
        {{foot.x - 190, foot.y - 300}, true},  // under the crown's left edge
        {{foot.x, foot.y + 10}, false},        // in front of the foot: drawn over the tree
        {{foot.x + 260, foot.y - 200}, false}, // beside the crown
        {{foot.x, foot.y - 780}, false},       // above it, head and all
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tree.covers(c.feet), c.covered) << c.feet.x - foot.x << ", " << c.feet.y - foot.y;
    }
}

} // namespace
} // namespace LUM
