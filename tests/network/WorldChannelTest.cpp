// The world channel's handler: what each server message becomes for the actors, with player numbers
// turned into this client's characters, and what a damaged message costs.
#include "engine/Engine.hpp"
#include "network/Client.hpp"
#include "network/Messages.hpp"
#include "network/WorldMessages.hpp"
#include "network/channels/PlayerStream.hpp"
#include "network/channels/World.hpp"
#include "runtime/Component.hpp"
#include "runtime/EntitySystem.hpp"

#include <algorithm>
#include <boost/any.hpp>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace LUM::Network;
using Channels::World;
namespace W = WorldMessages;
using Vesk::Math::Vector3;

// What the stand-ins heard, one line each.
std::vector<std::string> heard;

// Hundredths rounded to a whole number, so that lines compare as plain text without float
// formatting: 0.25 becomes "25" and 11700.5 becomes "1170050".
std::string number(float v) {
    return std::to_string(static_cast<int>(std::lround(v * 100)));
}

// Hears what the handler hands the game, as the tree, the road layer and the local player would.
class Listener final : public Drovel::Component {
public:
    Listener() : Component("Test.Listener") {}
    void onAttached() override {
        requestMessage(
            World::choppingMessage,
            [this](Drovel::Message& m) {
                // The cast needs the exact type that was stored and throws bad_any_cast otherwise,
                // so these handlers also pin the payload type of each message.
                const auto& n = boost::any_cast<const World::ChoppingNotice&>(m.payload);
                note("chopping by " + std::to_string(n.chopper) + " at " + number(n.progress));
            },
            true);
        requestMessage(
            World::treeMessage,
            [this](Drovel::Message& m) {
                const auto& t = boost::any_cast<const W::TreeState&>(m.payload);
                note("tree " + std::to_string(t.tree) + " flags " + std::to_string(t.flags));
            },
            true);
        requestMessage(
            World::logMessage,
            [this](Drovel::Message& m) {
                const auto& n = boost::any_cast<const World::LogNotice&>(m.payload);
                // Only x and y are noted; the log's height is not part of the line.
                note("log " + std::to_string(n.state.tree) + " flags " + std::to_string(n.state.flags) +
                     " held by " + std::to_string(n.dragger) + " at " + number(n.state.position.x) + "," +
                     number(n.state.position.y));
            },
            true);
        requestMessage(
            "SetPosition",
            [this](Drovel::Message& m) {
                const auto& p = boost::any_cast<const Vector3&>(m.payload);
                note("SetPosition " + number(p.x) + "," + number(p.y) + "," + number(p.z));
            },
            true);
        // Registered without the trailing true that the requests above pass. The tests expect this
        // message at every listener, but the others only at the entity they are meant for.
        requestMessage(World::roadsMessage, [this](Drovel::Message& m) {
            std::string line = "roads";
            for (const auto& tile : boost::any_cast<const std::vector<W::RoadTile>&>(m.payload))
                line.append(" ")
                    .append(std::to_string(tile.x))
                    .append(",")
                    .append(std::to_string(tile.y))
                    .append(tile.laid ? "+" : "-");
            note(line);
        });
    }
    // Each line starts with the id of the entity that heard it, which is how the tests tell who
    // was reached. The at helper of the fixture builds the same prefix.
    void note(const std::string& line) const { heard.push_back(std::to_string(owner) + ": " + line); }
};

// Answers "Man.GetLocalPlayer" as the local character does.
class LocalPlayer final : public Drovel::Component {
public:
    LocalPlayer() : Component("Test.Local") {}
    void onAttached() override {
        // Only the entity called local gets this component, so just one entity answers the
        // question.
        requestMessage("Man.GetLocalPlayer", [](Drovel::Message& m) { m.handle(0); });
    }
};

class WorldChannelTest : public ::testing::Test {
protected:
    // Builds a small world of three listeners: the local player, a tree and Ann's character. The
    // list of heard lines is global and outlives each test, so it is emptied first.
    WorldChannelTest() {
        heard.clear();
        entities.registerComponent("Test.Listener",
                                   [] { return static_cast<Drovel::Component*>(new Listener()); });
        entities.registerComponent("Test.Local",
                                   [] { return static_cast<Drovel::Component*>(new LocalPlayer()); });
        // Characters made from this template carry a listener, so Ann's can be heard from without
        // adding one by hand.
        entities.registerTemplate("LUM.Man", {"Test.Listener"});
        // The local player first, then the tree, then Ann joins and has a character of her own.
        local = entities.createEntity();
        entities.addComponent(local, "Test.Local");
        entities.addComponent(local, "Test.Listener");
        tree = entities.createEntity();
        entities.addComponent(tree, "Test.Listener");
        auto stream = std::make_unique<Channels::PlayerStream>();
        // Keeps what is printed while Ann joins out of the test output; the matching
        // GetCapturedStdout ends the capture and its text is dropped.
        testing::internal::CaptureStdout();
        Packet info = Messages::playerInfo(1, 7, "Ann", {0, 0, 0}, true);
        stream->handle(info, Endpoint());
        testing::internal::GetCapturedStdout();
        // Has to be read before the stream is moved into the client on the next line, since the
        // pointer is empty afterwards.
        ann = stream->getPlayers().at(7);
        client.setChannel(1, std::move(stream));
        // Drops whatever the setup made the listeners hear, so each test starts with an empty
        // list.
        heard.clear();
    }

    // Goes straight to the handler without a socket, so an exception from a reader reaches the
    // test itself.
    void receive(Packet packet) { world.handle(packet, Endpoint()); }
    [[nodiscard]] std::string at(Drovel::EntityId entity) const { return std::to_string(entity) + ": "; }

    // The order of these members matters: the engine is built on entities, and world keeps company
    // with the client whose address it is given. Members are destroyed in reverse, so the users go
    // before what they use.
    Drovel::EntitySystem entities{false};
    Vesk::Engine engine{entities, 255};
    Client client;
    World world{&client};
    Drovel::EntityId local = 0;
    Drovel::EntityId tree = 0;
    Drovel::EntityId ann = 0;
};

TEST_F(WorldChannelTest, RoadsReachEveryoneAsTheServerListsThem) {
    const std::vector<W::RoadTile> tiles{{3, 4, true}, {5, 6, false}};
    receive(W::roads(tiles));
    // Every listener hears the one global message.
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{at(local) + "roads 3,4+ 5,6-", at(tree) + "roads 3,4+ 5,6-",
                                               at(ann) + "roads 3,4+ 5,6-"}));
}

TEST_F(WorldChannelTest, ChoppersAndDraggersBecomeCharactersOfThisClient) {
    struct Case {
        std::uint32_t player;
        Drovel::EntityId character;
    };
    // Ann is in the player stream; nobody is 0; a number the stream never announced is this client's.
    const Case cases[] = {{7, ann}, {0, 0}, {9, local}};
    for (const auto& c : cases) {
        heard.clear();
        // The tree's number in a message is the entity id itself, while the player's number has to
        // be translated into a character.
        receive(W::chopping({static_cast<std::uint32_t>(tree), c.player, 0.25f}));
        receive(W::logState({static_cast<std::uint32_t>(tree), W::logTrimmed, c.player, {120.5f, 80, 0}}));
        const std::string who = std::to_string(c.character);
        // Both messages must name the same character. The position 120.5, 80 reads as 12050,8000,
        // and flags 1 is logTrimmed.
        EXPECT_EQ(heard, (std::vector<std::string>{at(tree) + "chopping by " + who + " at 25",
                                                   at(tree) + "log " + std::to_string(tree) +
                                                       " flags 1 held by " + who + " at 12050,8000"}))
            << "player " << c.player;
    }
}

TEST_F(WorldChannelTest, TreeNewsGoesOnlyToThatTreeAndNamesNoOtherEntity) {
    receive(W::treeState({static_cast<std::uint32_t>(tree), W::treeFelled | W::treeStripped}));
    // Felled and stripped are separate bits and together give 3.
    EXPECT_EQ(heard, std::vector<std::string>{at(tree) + "tree " + std::to_string(tree) + " flags 3"});
    heard.clear();
    // Zero, an id that no entity here has, and the largest 32-bit number.
    for (const std::uint32_t nobody : {0u, 4000u, 0xFFFFFFFFu}) {
        receive(W::treeState({nobody, W::treeFelled}));
        // Player 7 is known, so the tree's number is the only reason for this message to reach
        // nobody.
        receive(W::chopping({nobody, 7, 0.5f}));
        receive(W::logState({nobody, 0, 0, {1, 2, 0}}));
    }
    EXPECT_TRUE(heard.empty());
}

TEST_F(WorldChannelTest, ThePositionMovesTheLocalPlayer) {
    receive(W::position({11000, 11700.5f, 0}));
    EXPECT_EQ(heard, std::vector<std::string>{at(local) + "SetPosition 1100000,1170050,0"});
}

TEST_F(WorldChannelTest, ADamagedMessageLosesOnlyItself) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto id = static_cast<std::uint32_t>(tree);
    // Cut short: the reader throws and the client drops the packet.
    const std::vector<Packet> wholes{W::road({1, 2, true}), W::chopping({id, 7, 0.5f}), W::treeState({id, 1}),
                                     W::logState({id, 1, 7, {1, 2, 3}}), W::position({1, 2, 3})};
    for (const Packet& whole : wholes) {
        const std::string& payload = whole.getPayload();
        Packet cut;
        // Copies all but the last byte, so every field before the final one is still whole.
        // Writing the bound as i + 1 avoids the wrap that size() - 1 would give on an empty
        // payload.
        for (std::size_t i = 0; i + 1 < payload.size(); ++i)
            cut << static_cast<std::uint8_t>(payload[i]);
        // On a failure this prints the first payload byte as a number, to tell which message it
        // was; through a plain char, values above 127 could turn negative.
        EXPECT_THROW(receive(cut), std::runtime_error) << int(static_cast<unsigned char>(payload[0]));
    }
    // Not a place: dropped whole, so no log or character is put nowhere.
    receive(W::logState({id, 1, 7, {nan, 2, 0}}));
    // One bad coordinate is enough, whether it is NaN or infinite.
    receive(W::position({1, inf, 0}));
    EXPECT_TRUE(heard.empty());
    // A share of the chopping beyond 0 to 1 is brought within it.
    receive(W::chopping({id, 7, nan}));
    receive(W::chopping({id, 7, 40.0f}));
    receive(W::chopping({id, 7, -1.0f}));
    const std::string by = at(tree) + "chopping by " + std::to_string(ann);
    EXPECT_EQ(heard, (std::vector<std::string>{by + " at 0", by + " at 100", by + " at 0"}));
    // An unknown kind is ignored, and the channel goes on.
    Packet unknown;
    // A complete message whose first byte is no known kind; unlike a short one it must not throw.
    unknown << std::uint8_t{99} << std::uint32_t{1};
    receive(unknown);
    heard.clear();
    receive(W::position({5, 6, 0}));
    EXPECT_EQ(heard, std::vector<std::string>{at(local) + "SetPosition 500,600,0"});
}

TEST_F(WorldChannelTest, ActorsSendOnlyWhileTheServerHasTheChannelOpen) {
    // The fixture's own client is not added to the engine, so this test needs one that is. isOpen
    // and send are static and take no client, so they depend on the one registered as a service.
    Client connected;
    // The engine is given the address of a local variable, so the service has to be removed before
    // the test returns.
    engine.addService(&connected);
    EXPECT_FALSE(World::isOpen());
    EXPECT_FALSE(World::send(W::road({1, 2, true})));
    connected.setChannel(W::channel, std::make_unique<Channels::PlayerStream>());
    EXPECT_FALSE(World::isOpen()) << "another kind on the world's id is not the world";
    // Takes the place of the player stream on the same id.
    connected.setChannel(W::channel, std::make_unique<World>(&connected));
    EXPECT_TRUE(World::isOpen());
    // This client never connects to a server, so true tells that the channel is open, not that the
    // message arrived.
    EXPECT_TRUE(World::send(W::road({1, 2, true})));
    engine.removeService<Client>();
    // With no client registered the answer is simply false, so actors can ask at any time.
    EXPECT_FALSE(World::isOpen());
}

} // namespace
