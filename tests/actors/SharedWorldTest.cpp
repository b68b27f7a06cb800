// Roads, trees and logs in a world the server shares: what they send on the world channel (and that
// they send nothing when the server never opened it), and how the server's word stands over theirs.
#include "actors/Man.hpp"
#include "actors/RoadManager.hpp"
#include "actors/Tree.hpp"
#include "actors/Woody.hpp"
#include "network/WorldMessages.hpp"
#include "network/channels/World.hpp"
#include "tests/actors/ActorTestWorld.hpp"
#include "tests/actors/ConnectedClient.hpp"
#include "tests/actors/ManAssets.hpp"
#include "world/Physical.hpp"

#include <SFML/Window/Event.hpp>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace LUM {
namespace {

namespace fs = std::filesystem;
namespace W = Network::WorldMessages;
using Network::Channels::World;
using Testing::ActorTestWorld;
using Testing::ConnectedClient;
using Vesk::Math::Vector2;
using Vesk::Math::Vector3;

// Beach all round, with shallow water at (5, 5).
const std::vector<std::string> map{
    "BBBBBBBB", "BBBBBBBB", "BBBBBBBB", "BBBBBBBB", "BBBBBBBB", "BBBBBsBB", "BBBBBBBB", "BBBBBBBB",
};
// The foot lies far outside the 8 by 8 map, which ends at 720, so clicks on the tree and clicks on
// road tiles do not meet.
const Vector2 foot(3000, 3000);
// Spans x 2600 to 3400 and y 2400 to 3000, so the tree's foot is on the lower edge and the trunk
// is in view.
const sf::FloatRect onScreen(2600, 2400, 800, 600);
const sf::Vector2f onTheTrunk(3000, 2950);
// Where a fallen log comes to rest.
const Vector2 rest(foot.x + W::logRestX, foot.y + W::logRestY);

// What another player's character hears of its swing.
std::vector<std::string> swings;

// Attached to an entity that plays another character, it writes down the swing messages it
// receives. The record is a variable outside the class, so tests read it without holding the
// component.
class Swinger final : public Drovel::Component {
public:
    static constexpr const char* registeredName = "Test.Swinger";
    Swinger() : Component(registeredName) {}
    void onAttached() override {
        requestMessage(
            "LUM.Man.Chop",
            [](Drovel::Message& m) {
                // A payload of another type makes any_cast throw, so this also checks that the
                // swing carries a Vector3, here the foot of the tree.
                const auto& at = boost::any_cast<const Vector3&>(m.payload);
                swings.push_back("Chop " + std::to_string(int(at.x)) + "," + std::to_string(int(at.y)));
            },
            true);
        requestMessage(
            "LUM.Man.ChopEnd",
            [](Drovel::Message& m) { swings.push_back(m.payload.empty() ? "ChopEnd" : "?"); }, true);
    }
};

class SharedWorldTest : public ::testing::Test {
protected:
    // The process id in the folder name keeps test programs that run at the same time out of each
    // other's files. The order below matters: the shared state is reset, the working folder
    // changed and the animation written before the first Man is made.
    SharedWorldTest() : folder(fs::temp_directory_path() / ("lumenfold-shared-" + std::to_string(getpid()))) {
        swings.clear();
        Man::resetSharedState();
        // A Man loads its animation from the working folder.
        fs::create_directories(folder);
        previousFolder = fs::current_path();
        fs::current_path(folder);
        Testing::writeManAnimation(folder);
        world.es.registerComponent(Man::componentName, Testing::make<Man>);
        world.es.registerComponent(Swinger::registeredName, Testing::make<Swinger>);
        world.es.registerTemplate("LUM.Man", {Man::componentName, "LUM.Physical"});
        world.addChunk(map);
        // This Man is made first and the tests treat it as this client's own player; one spawned
        // later, such as Bob, stands for another player.
        local = spawn({foot.x + 100, foot.y});
        tree = &world.plant<Tree>("LUM.Tree", foot);
        const Drovel::EntityId roadEntity = world.es.createEntity();
        roads = static_cast<RoadManager*>(world.es.createComponent(RoadManager::registeredName));
        // R is not pressed here, so road mode starts off and clicks go to trees and logs. A test
        // that lays roads calls pressR() first.
        world.es.addComponent(roadEntity, roads);
    }

    ~SharedWorldTest() override {
        Man::resetSharedState();
        // The program must leave the folder before it is deleted; otherwise the next test would
        // ask for a current folder that no longer exists.
        fs::current_path(previousFolder);
        fs::remove_all(folder);
    }

    Man* spawn(Vector2 at) {
        const Drovel::EntityId entity = world.es.instantiateTemplate("LUM.Man");
        // at(0) throws when the template gave the entity no Man, so a broken setup stops here.
        Man* man = dynamic_cast<Man*>(world.es.getEntityComponents(entity, Man::componentName).at(0));
        place(*man, at);
        return man;
    }
    static void place(Man& man, Vector2 at) { man.getPhysical()->setPosition(Vector3(at.x, at.y, 0)); }

    void pressR() {
        sf::Event event{};
        event.type = sf::Event::KeyPressed;
        event.key.code = sf::Keyboard::R;
        world.es.sendGlobalMessage("LUM.Game.Event", event);
    }
    bool clickTile(unsigned x, unsigned y, bool right) {
        return world.click({x * 90.0f + 45, y * 90.0f + 45}, right);
    }
    // -1 stands for a tile without road; a lone road tile has code 0.
    [[nodiscard]] int code(unsigned x, unsigned y) const {
        const auto it = roads->getRoads().find({x, y});
        return it == roads->getRoads().end() ? -1 : it->second;
    }
    // Hands the tiles over as the world channel does. The tests call world.update() before they
    // read the resulting shapes.
    void serverRoads(const std::vector<W::RoadTile>& tiles) {
        world.es.sendGlobalMessage(World::roadsMessage, tiles);
    }

    // Messages to the server carry the tree's entity id in 32 bits.
    [[nodiscard]] std::uint32_t treeId() const { return tree->owner; }
    void toTree(const char* name, boost::any payload) {
        world.es.sendLocalMessage(tree->owner, name, payload);
    }
    void serverLog(std::uint8_t flags, Drovel::EntityId dragger, Vector2 at) {
        // The notice is sent to the tree, not to its log, so it can arrive before a log exists.
        // The dragger is an entity of this client, with 0 for nobody.
        toTree(World::logMessage, World::LogNotice{{treeId(), flags, 0, Vector3(at.x, at.y, 0)}, dragger});
    }
    // The tree felled by the server, on screen, its log placed.
    Woody& fell() {
        // The returned log lives as long as its entity: a tree state without the felled flag
        // destroys it, and the reference with it.
        world.es.sendLocalMessage(tree->owner, "#REKT", 0);
        world.draw(onScreen);
        world.update();
        return world.only<Woody>(tree->getLog());
    }
    // Frames enough for the fall to end and the log to lie at its rest.
    void settle() {
        // An update is 1/33 of a second, so 99 of them make three seconds.
        for (int i = 0; i < 99; ++i) {
            world.update();
            world.draw(onScreen);
        }
    }

    fs::path folder;
    fs::path previousFolder;
    ActorTestWorld world;
    Man* local = nullptr;
    Tree* tree = nullptr;
    RoadManager* roads = nullptr;
};

TEST_F(SharedWorldTest, ChangesGoToTheServerOnlyWhileItHasTheWorldChannelOpen) {
    // Both passes do the same things, so what differs in the messages comes from the channel
    // alone. The world lives through both, hence a new tree and a new road tile for the second
    // pass.
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "channel open" : "channel never opened");
        swings.clear();
        ConnectedClient client(world.es);
        if (open) {
            client.openWorld();
        }
        Tree& chopped = world.plant<Tree>("LUM.Tree", {open ? 1000.0f : 1600.0f, 1000});
        const auto id = static_cast<std::uint32_t>(chopped.owner);
        // A click from beyond reach chops nothing, and the server hears nothing of it.
        place(*local, {chopped.getBounds().left + 180, 1000 + Tree::reach + 10});
        world.draw(chopped.getBounds());
        ASSERT_TRUE(world.click({chopped.getBounds().left + 180, 950}, false));
        world.update();
        ASSERT_FALSE(chopped.isChopping());
        place(*local, {chopped.getBounds().left + 180, 1000});
        ASSERT_TRUE(world.click({chopped.getBounds().left + 180, 950}, false));
        ASSERT_TRUE(world.click({chopped.getBounds().left + 180, 950}, false))
            << "chopping on: no second start";
        // One second of chopping, about 1/15 of what the tree needs.
        for (int i = 0; i < 33; ++i) {
            world.update();
        }
        // Walking out of reach ends the chopping at the next update. The progress is read after
        // that, because the stop message has to carry the same value.
        place(*local, {9000, 9000});
        world.update();
        const float progress = chopped.getProgress();
        ASSERT_GT(progress, 0.0f);
        // Stripping works although the character now stands at (9000, 9000), so this click does
        // not depend on reach.
        ASSERT_TRUE(world.click({chopped.getBounds().left + 180, 950}, true));
        ASSERT_TRUE(world.click({chopped.getBounds().left + 180, 950}, true))
            << "stripped already: not again";

        pressR();
        const unsigned x = open ? 1 : 2;
        EXPECT_TRUE(clickTile(x, 1, false));
        EXPECT_TRUE(clickTile(x, 1, false)) << "laid already: not sent again";
        world.update();
        EXPECT_EQ(code(x, 1), 0) << "laid on this client either way";
        // The first click removes the road and is reported. The second finds the tile bare, and
        // (x, 3) had no road at all, so neither sends anything.
        clickTile(x, 1, true);
        clickTile(x, 1, true);
        clickTile(x, 3, true);
        // Road mode goes off again, since the pressR() of the second pass would otherwise switch
        // it off instead of on.
        pressR();

        std::vector<std::string> expected;
        if (open) {
            // The list holds the messages in the order of the actions: chopping starts, chopping
            // stops, strip, road laid, road removed. With the channel closed it stays empty,
            // though the same changes happened on this client.
            expected = {W::chop({id, true, 0.0f}).getPayload(), W::chop({id, false, progress}).getPayload(),
                        W::treeAction(W::stripKind, id).getPayload(),
                        W::road({static_cast<std::uint16_t>(x), 1, true}).getPayload(),
                        W::road({static_cast<std::uint16_t>(x), 1, false}).getPayload()};
        }
        EXPECT_EQ(client.sent(), expected);
        EXPECT_TRUE(chopped.isDebranched());
    }
}

TEST_F(SharedWorldTest, ALogTellsTheServerOfTrimmingTyingAndUntyingNamedByItsTree) {
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "channel open" : "channel never opened");
        ConnectedClient client(world.es);
        if (open) {
            client.openWorld();
        }
        Tree& felled = world.plant<Tree>("LUM.Tree", {open ? 1000.0f : 1600.0f, 1000});
        world.es.sendLocalMessage(felled.owner, "#REKT", 0);
        world.draw(felled.getBounds());
        world.update();
        Woody& log = world.only<Woody>(felled.getLog());
        place(*local, log.getPosition());
        const sf::Vector2f onTheLog(log.getPosition().x, log.getPosition().y);
        // A right click trims the log, a left click ties it, and a right click on a tied log
        // unties it and leaves it trimmed.
        ASSERT_TRUE(world.click(onTheLog, true));
        ASSERT_TRUE(world.click(onTheLog, false));
        ASSERT_TRUE(log.isTied());
        ASSERT_TRUE(world.click(onTheLog, true));
        ASSERT_FALSE(log.isTied());
        ASSERT_TRUE(log.isTrimmed());
        // The messages name the tree's id, not that of the log, which is a separate entity made on
        // this client.
        const auto id = static_cast<std::uint32_t>(felled.owner);
        std::vector<std::string> expected;
        if (open) {
            expected = {W::treeAction(W::trimKind, id).getPayload(),
                        W::treeAction(W::tieKind, id).getPayload(),
                        W::treeAction(W::untieKind, id).getPayload()};
        }
        EXPECT_EQ(client.sent(), expected);
    }
}

TEST_F(SharedWorldTest, TheServersRoadsStandOverThisClientsWithTheirNeighboursReshaped) {
    pressR();
    ASSERT_TRUE(clickTile(1, 1, false));
    world.update();
    ASSERT_EQ(code(1, 1), 0);
    // The server refused (1, 1), and others laid a run from (2, 4) to (4, 4); (200, 200) lies off this map.
    serverRoads({{1, 1, false}, {2, 4, true}, {3, 4, true}, {4, 4, true}, {200, 200, true}});
    world.update();
    EXPECT_EQ(code(1, 1), -1);
    EXPECT_EQ(code(2, 4), 22) << "the west end leads east";
    EXPECT_EQ(code(3, 4), 20) << "inside the run";
    EXPECT_EQ(code(4, 4), 24) << "the east end leads west";
    EXPECT_EQ(code(200, 200), -1);
    // Taking out the middle must reshape both ends, which were not in the message: 22 and 24
    // become 0.
    serverRoads({{3, 4, false}});
    world.update();
    EXPECT_EQ(code(3, 4), -1);
    EXPECT_EQ(code(2, 4), 0) << "alone again";
    EXPECT_EQ(code(4, 4), 0);
}

TEST_F(SharedWorldTest, AnotherPlayersChoppingIsShownAndSwingsTheirCharacterButFellsNothingHere) {
    const Drovel::EntityId ann = world.es.createEntity();
    // Ann needs no Man here, because the tree sends the swing to the entity named in the notice.
    world.es.addComponent(ann, Swinger::registeredName);
    toTree(World::choppingMessage, World::ChoppingNotice{ann, 0.2f});
    EXPECT_EQ(tree->getChopper(), ann);
    EXPECT_EQ(swings, std::vector<std::string>{"Chop 3000,3000"});
    world.draw(onScreen);
    for (int i = 0; i < 33; ++i) {
        world.update();
    }
    // The shown progress starts at the server's 0.2 and grows by 1/15 in a second, to about 0.267.
    EXPECT_NEAR(tree->getShownProgress(), 0.2f + 1.0f / 15.0f, 1e-4);
    EXPECT_NEAR(tree->getProgressBar().getCurrent(), 0.2f + 1.0f / 15.0f, 1e-4);
    EXPECT_EQ(tree->getProgress(), 0.0f) << "this client's own chopping counts only its own time";
    // Fifteen more seconds would carry it past 1, so it stops at 1.0, and the tree still stands.
    for (int i = 0; i < 15 * 33; ++i) {
        world.update();
    }
    world.draw(onScreen);
    EXPECT_EQ(tree->getShownProgress(), 1.0f);
    EXPECT_FALSE(tree->isFelled()) << "the chopper's client fells it";

    // A chopper of 0 means that the chopping stopped: Ann's swing ends and the shown progress
    // takes the 0.5 of the notice.
    toTree(World::choppingMessage, World::ChoppingNotice{0, 0.5f});
    EXPECT_EQ(tree->getChopper(), 0u);
    EXPECT_EQ(swings, (std::vector<std::string>{"Chop 3000,3000", "ChopEnd"}));
    world.update();
    EXPECT_EQ(tree->getShownProgress(), 0.5f) << "the ring stays where the chopping stopped";

    // The server naming this client's own player as the chopper changes nothing here.
    toTree(World::choppingMessage, World::ChoppingNotice{local->owner, 0.9f});
    // The notice is dropped whole: neither the chopper nor the 0.9 is taken over.
    EXPECT_EQ(tree->getChopper(), 0u);
    EXPECT_EQ(tree->getShownProgress(), 0.5f);

    // A felling ends the swing.
    toTree(World::choppingMessage, World::ChoppingNotice{ann, 0.6f});
    world.es.sendLocalMessage(tree->owner, "#REKT", 0);
    EXPECT_EQ(swings.back(), "ChopEnd");
    EXPECT_EQ(tree->getChopper(), 0u);
}

TEST_F(SharedWorldTest, ARefusedFellingStandsTheTreeUpAgainAndTheFlagsAreTheServers) {
    world.draw(onScreen);
    ASSERT_TRUE(world.click(onTheTrunk, false));
    // Fifteen seconds of updates complete this client's own chopping.
    for (int i = 0; i < 15 * 33; ++i) {
        world.update();
    }
    world.draw(onScreen);
    ASSERT_TRUE(tree->isFelled());
    const Drovel::EntityId log = tree->getLog();
    ASSERT_TRUE(world.es.isValid(log));

    // The flags replace the tree's state instead of adding to it: without treeFelled the tree
    // stands up, its progress returns to 0 and its log is destroyed, while treeStripped takes its
    // branches.
    toTree(World::treeMessage, W::TreeState{treeId(), W::treeStripped});
    EXPECT_FALSE(tree->isFelled());
    EXPECT_EQ(tree->getProgress(), 0.0f);
    EXPECT_EQ(tree->getProgressBar().getCurrent(), 0.0f);
    EXPECT_FALSE(world.es.isValid(log)) << "its log is gone";
    EXPECT_EQ(tree->getLog(), 0u);
    EXPECT_TRUE(tree->isDebranched());
    // Another update and draw show that nothing left over from the old chopping fells the tree
    // again.
    world.update();
    world.draw(onScreen);
    EXPECT_FALSE(tree->isFelled());

    // And it can be chopped again from the start.
    ASSERT_TRUE(world.click(onTheTrunk, false));
    world.update();
    // One update adds 1/33 of a second out of fifteen, about 0.002, so none of the earlier
    // progress is left.
    EXPECT_NEAR(tree->getProgress(), 1.0f / 33 / 15, 1e-5);

    // The server's felled flag fells a tree standing here, with one log.
    const unsigned logs = world.countWith(Woody::registeredName);
    toTree(World::treeMessage, W::TreeState{treeId(), W::treeFelled});
    // The repeated state must not make a second log. It lacks treeStripped, so the tree counts as
    // whole again.
    toTree(World::treeMessage, W::TreeState{treeId(), W::treeFelled});
    EXPECT_TRUE(tree->isFelled());
    EXPECT_FALSE(tree->isDebranched());
    EXPECT_EQ(world.countWith(Woody::registeredName), logs + 1);
}

TEST_F(SharedWorldTest, ALogsStateIsKeptUntilTheLogExistsAndThenPlacesIt) {
    const Vector2 moved(3900, 3400);
    // No log exists yet, so the tree has to keep this state and apply it when felling creates the
    // log.
    serverLog(W::logTrimmed | W::logStripped, 0, moved);
    EXPECT_EQ(tree->getLog(), 0u);
    Woody& log = fell();
    EXPECT_EQ(log.getPosition(), moved);
    EXPECT_TRUE(log.isTrimmed());
    EXPECT_TRUE(log.isDebranched());
    EXPECT_TRUE(log.isSettled()) << "it lies where the server says, not falling from the tree";
    EXPECT_EQ(log.getAlpha(), 0) << "trimmed before it was seen here: no crown to fade";
    // Further frames must not start a fall that would carry the log away from the server's
    // position.
    settle();
    EXPECT_EQ(log.getPosition(), moved);
}

TEST_F(SharedWorldTest, TheServersLogStateStandsOverThisClients) {
    Woody& log = fell();
    settle();
    ASSERT_EQ(log.getPosition(), rest);
    const sf::Vector2f onTheLog(rest.x, rest.y);
    place(*local, rest);
    ASSERT_TRUE(world.click(onTheLog, true));
    ASSERT_TRUE(world.click(onTheLog, false));
    ASSERT_TRUE(log.isTied());

    // A refused tie and trim: untied, whole, lying where the server has it.
    const Vector2 there(rest.x + 40, rest.y + 10);
    // No flags and no dragger undo both local changes, and the crown is fully opaque again.
    serverLog(0, 0, there);
    EXPECT_FALSE(log.isTied());
    EXPECT_FALSE(log.isTrimmed());
    EXPECT_EQ(log.getAlpha(), 255);
    EXPECT_EQ(log.getPosition(), there);

    // The server has this client's player hold it: tied here, dragged by the local rope.
    serverLog(W::logTrimmed, local->owner, there);
    // When the holder is this client's own player, the log counts as tied and getDragger() stays
    // 0; that value names other players.
    EXPECT_TRUE(log.isTied());
    EXPECT_EQ(log.getDragger(), 0u);
    place(*local, {there.x + 600, there.y});
    // The draw alone pulls the log along: with the player about 600 away, it ends at the rope's
    // full length.
    world.draw(onScreen);
    EXPECT_NEAR(log.getRopeLength(), Woody::ropeLength, 1e-3);
}

TEST_F(SharedWorldTest, ALogOnAnotherPlayersRopeFollowsThatCharacterAsItIsDrawnHere) {
    Woody& log = fell();
    settle();
    Man* bob = spawn({rest.x + 100, rest.y});
    serverLog(W::logTrimmed, bob->owner, rest);
    EXPECT_EQ(log.getDragger(), bob->owner);
    EXPECT_FALSE(log.isTied());

    // Nobody else ties a log that someone holds.
    place(*local, rest);
    // The click is passed on although the local player stands at the log.
    EXPECT_FALSE(world.click({rest.x, rest.y}, false));
    EXPECT_FALSE(log.isTied());

    place(*bob, {rest.x + 900, rest.y + 300});
    // The log moves in draws, without updates, and follows getDrawnPosition() rather than the
    // position that place() sets.
    for (int i = 0; i < 3; ++i) {
        world.draw(onScreen);
    }
    const Vector3 drawn = bob->getDrawnPosition();
    // The rope is held 45 left of and 64 above the drawn position, so the length is measured from
    // there.
    const Vector2 hand = Vector2(drawn.x, drawn.y) - Vector2(45, 64);
    EXPECT_NEAR(log.getPosition().distance(hand), Woody::ropeLength, 1.0f);
    EXPECT_GT(log.getPosition().x, rest.x + 500);

    // Another state while Bob still holds it does not pull it back to where the server's rope was.
    const Vector2 held = log.getPosition();
    // While the same character holds the log, the position in the notice is ignored; taking it
    // would make the log jump back to rest.
    serverLog(W::logTrimmed, bob->owner, rest);
    EXPECT_EQ(log.getPosition(), held);

    // Bob lets go where the server's record of his rope leaves the log.
    const Vector2 left(rest.x + 700, rest.y + 250);
    // With nobody holding the log, the position in the notice counts again, and Bob's walk
    // afterwards leaves the log where it is.
    serverLog(W::logTrimmed, 0, left);
    EXPECT_EQ(log.getDragger(), 0u);
    place(*bob, {rest.x + 2000, rest.y});
    world.draw(onScreen);
    EXPECT_EQ(log.getPosition(), left);

    // A dragger whose character is gone holds nothing.
    serverLog(W::logTrimmed, bob->owner, left);
    // The pointer bob is not valid after this. The next draw finds the holder gone, clears the
    // dragger and leaves the log in place.
    world.es.destroyEntity(bob->owner);
    world.draw(onScreen);
    EXPECT_EQ(log.getDragger(), 0u);
    EXPECT_EQ(log.getPosition(), left);
}

} // namespace
} // namespace LUM
