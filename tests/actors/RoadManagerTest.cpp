/*
 * Drives a RoadManager with simulated clicks and key presses on an 8 by 8 map and compares the
 * shape codes it stores for the tiles. The fixture puts the manager into an entity system and
 * presses R once, so a test starts with road mode on. A left click asks for a road and a right
 * click takes one away. The codes are read after world.update(), because a tile's shape depends on
 * neighbours that may be laid between the same two updates.
 */
#include "actors/RoadManager.hpp"

#include "tests/actors/ActorTestWorld.hpp"

#include <SFML/Window/Event.hpp>
#include <gtest/gtest.h>

namespace LUM {
namespace {

using Testing::ActorTestWorld;

// Beach all round, with shallow water at (5, 5) and deep water at (6, 5).
const std::vector<std::string> map{
    "BBBBBBBB", "BBBBBBBB", "BBBBBBBB", "BBBBBBBB", "BBBBBBBB", "BBBBBsdB", "BBBBBBBB", "BBBBBBBB",
};

sf::Vector2f tileCentre(unsigned x, unsigned y) {
    return {x * 90.0f + 45, y * 90.0f + 45};
}

class RoadManagerTest : public ::testing::Test {
protected:
    RoadManagerTest() {
        world.addChunk(map);
        const Drovel::EntityId entity = world.es.createEntity();
        roads = static_cast<RoadManager*>(world.es.createComponent(RoadManager::registeredName));
        world.es.addComponent(entity, roads);
        world.es.finalizeEntity(entity);
        // A new manager has road mode off and R toggles it, so this press switches it on; the next
        // press in a test switches it off again.
        pressR();
    }

    void pressR() {
        sf::Event event{};
        event.type = sf::Event::KeyPressed;
        event.key.code = sf::Keyboard::R;
        world.es.sendGlobalMessage("LUM.Game.Event", event);
    }

    // The result says whether some component took the click, which does not prove that a road was
    // laid: a cactus standing on the tile gives true as well.
    bool lay(unsigned x, unsigned y) { return world.click(tileCentre(x, y), false); }
    bool remove(unsigned x, unsigned y) { return world.click(tileCentre(x, y), true); }

    // A tile without road gives -1, which keeps it apart from a lone tile, whose code is 0.
    [[nodiscard]] int code(unsigned x, unsigned y) const {
        const auto it = roads->getRoads().find({x, y});
        return it == roads->getRoads().end() ? -1 : it->second;
    }

    ActorTestWorld world;
    RoadManager* roads = nullptr;
};

TEST_F(RoadManagerTest, ShapesFollowTheNeighbours) {
    EXPECT_TRUE(lay(1, 1));
    world.update();
    EXPECT_EQ(code(1, 1), 0) << "a lone tile";

    // A 3 x 3 square around (3, 2): the middle is paved all round, and an east-west run leads off it.
    for (unsigned y = 1; y <= 3; ++y) {
        for (unsigned x = 2; x <= 4; ++x) {
            lay(x, y);
            world.update();
        }
    }
    // (3, 2) has road on its eight sides, mask 0xFF, hence code 1.
    EXPECT_EQ(code(3, 2), 1);
    // Laid between two updates, the run still joins up.
    lay(1, 6);
    lay(2, 6);
    lay(3, 6);
    // One update shapes three new tiles: (2, 6) has road west and east, mask 0x88; (1, 6) has east
    // alone, 0x08; (3, 6) has west alone, 0x80. Row 6 lies clear of the square, which ends in row
    // 3.
    world.update();
    EXPECT_EQ(code(2, 6), 20) << "inside an east-west run";
    EXPECT_EQ(code(1, 6), 22) << "its west end leads east";
    EXPECT_EQ(code(3, 6), 24) << "its east end leads west";
}

TEST_F(RoadManagerTest, RemovingReshapesTheNeighboursAndPassesTheClickOn) {
    for (unsigned x = 1; x <= 3; ++x) {
        lay(x, 6);
        world.update();
    }
    EXPECT_FALSE(remove(2, 6));
    world.update();
    EXPECT_EQ(code(2, 6), -1);
    // Both ends lose their one neighbour, so 22 and 24 fall back to the lone tile's 0.
    EXPECT_EQ(code(1, 6), 0);
    EXPECT_EQ(code(3, 6), 0);
    EXPECT_FALSE(remove(2, 6)) << "a tile without road still passes the click on";
}

TEST_F(RoadManagerTest, ARoadLaidAndRemovedBeforeTheUpdateStaysRemoved) {
    lay(2, 2);
    remove(2, 2);
    world.update();
    EXPECT_EQ(code(2, 2), -1);
    EXPECT_TRUE(roads->getRoads().empty());
}

TEST_F(RoadManagerTest, WaterAndTilesOffTheMapTakeNoRoad) {
    EXPECT_FALSE(lay(5, 5));
    EXPECT_FALSE(lay(6, 5));
    // Tile 8 has its centre at x = 765, past the map's edge at 720.
    EXPECT_FALSE(lay(8, 1));
    // -10 / 90 rounds toward zero to column 0, which is beach, so a negative position must be
    // refused before it becomes a tile number, or the click would pave the map's edge.
    EXPECT_FALSE(world.click({-10, 45}, false)) << "left of the map";
    EXPECT_FALSE(world.click({45, -10}, false)) << "above the map";
    world.update();
    EXPECT_TRUE(roads->getRoads().empty());
}

TEST_F(RoadManagerTest, RoadModeOffIgnoresClicksAndRTogglesIt) {
    pressR();
    EXPECT_FALSE(roads->isRoadMode());
    EXPECT_FALSE(lay(1, 1));
    world.update();
    EXPECT_TRUE(roads->getRoads().empty());
    pressR();
    EXPECT_TRUE(roads->isRoadMode());
    EXPECT_TRUE(lay(1, 1));
}

// Answers "ChatMessage" with the line being typed while its chat line is open, as the local player does.
class TypingStandIn final : public Drovel::Component {
public:
    static constexpr const char* componentName = "Test.Typing";
    TypingStandIn() : Drovel::Component(componentName) {}
    void onAttached() override {
        // Handling the message is the answer. While the line is closed the message stays
        // unhandled, which tells the asker that nobody is typing.
        requestMessage("ChatMessage", [this](Drovel::Message& m) {
            if (typing) {
                m.handle(sf::String("r"));
            }
        });
    }
    bool typing = false;
};

TEST_F(RoadManagerTest, RTypedIntoTheChatLineLeavesRoadModeAlone) {
    world.es.registerComponent(TypingStandIn::componentName, Testing::make<TypingStandIn>);
    const Drovel::EntityId entity = world.es.createEntity();
    auto* player = static_cast<TypingStandIn*>(world.es.createComponent(TypingStandIn::componentName));
    world.es.addComponent(entity, player);
    world.es.finalizeEntity(entity);

    player->typing = true;
    pressR();
    EXPECT_TRUE(roads->isRoadMode()) << "typing on, road mode stays on";
    EXPECT_TRUE(lay(1, 1));
    player->typing = false;
    pressR();
    EXPECT_FALSE(roads->isRoadMode()) << "the chat line closed, R toggles again";
    player->typing = true;
    pressR();
    EXPECT_FALSE(roads->isRoadMode()) << "typing on, road mode stays off";
}

// Columns count modulo 256, although the loaded map is 8 tiles wide: column 256 is column 0 again.
TEST_F(RoadManagerTest, NeighbourTestsWrapAtTheWorldsWidth) {
    lay(0, 3);
    world.update();
    EXPECT_TRUE(roads->hasRoad(256, 3));
    EXPECT_EQ(roads->neighbourMask(255, 3), 0x08) << "column 0 lies east of column 255";
}

TEST_F(RoadManagerTest, TheCursorSnapsToTheTileUnderTheMouse) {
    // The draw learns the view (0, 0, 900, 900) on a 128-pixel target.
    world.target.setView(sf::View(sf::FloatRect(0, 0, 900, 900)));
    world.draw({0, 0, 900, 900});
    sf::Event moved{};
    moved.type = sf::Event::MouseMoved;
    moved.mouseMove.x = 64;
    moved.mouseMove.y = 20;
    // The event holds pixels, so the view must have been drawn first. 64 / 128 * 900 = 450 and 20
    // / 128 * 900 is about 140, which is tile (5, 1) with its centre at (495, 135).
    world.es.sendGlobalMessage("LUM.Game.Event", moved);
    EXPECT_EQ(roads->getCursor(), sf::Vector2f(495, 135));
}

TEST_F(RoadManagerTest, OtherComponentsHearAClickFirst) {
    // The click at (135, 150) falls in tile (1, 1), which spans 90 to 180 both ways and would take
    // a road if the cactus were not there.
    Cactus& cactus = world.plant<Cactus>("LUM.Cactus", {135, 170});
    EXPECT_TRUE(world.click({135, 150}, false));
    world.update();
    EXPECT_EQ(code(1, 1), -1) << "the cactus took the click";
    EXPECT_FALSE(cactus.isMarked());
}

} // namespace
} // namespace LUM
