/*
 * Draws a Chunk into an off-screen texture and checks which tiles it visits, how its shore moves
 * and which pixels come out. The fixture registers the world, turns rows of letters into a map
 * picture and has the chunk load it; the tests then call drawGround directly or send the DrawUi
 * message, and read the texture back. The shore's timer and direction are static members of Chunk,
 * so they outlive a test and have to be reset before the next.
 */
#include "engine/Event3.hpp"
#include "engine/ResourceManager.hpp"
#include "tests/world/WorldFiles.hpp"
#include "world/Chunk.hpp"
#include "world/Physical.hpp"

#include <SFML/Graphics/RenderTexture.hpp>
#include <gtest/gtest.h>
#include <memory>

namespace LUM {
namespace {

using DrawEvent = Vesk::Event3<sf::RenderTarget*, sf::Rect<float>, float>;

class ChunkDrawTest : public testing::Test {
protected:
    // A skip or a failed assertion here also keeps the test's body from running, so the bodies can
    // rely on the display and on a created screen.
    void SetUp() override {
        if (!WorldFiles::haveDisplay()) {
            GTEST_SKIP() << "drawing needs an X display (set DISPLAY)";
        }
        WorldFiles::prepare();
        ResourceManager::loadTexture("Map::Arrow", "arrowSilver_right.png");
        WorldFiles::registerWorld(system);
        Chunk::shoreTimer = 0;
        Chunk::shoreForward = true;
        ASSERT_TRUE(screen.create(800, 600));
    }

    // Each letter is one tile and each string one row, top row first. The component is attached to
    // its entity before the map is loaded, and the pointer is kept in `chunk` for calls that need
    // it non-const.
    Chunk& loadMap(const std::vector<std::string>& rows) {
        const Drovel::EntityId world = system.createEntity();
        chunk = static_cast<Chunk*>(system.createComponent(Chunk::registeredName));
        system.addComponent(world, chunk);
        chunk->load(WorldFiles::writeMap("map", rows));
        return *chunk;
    }

    // A stand-in player: a "LUM.Game.Man" with its Physical.
    Physical& addPlayer(const Vesk::Math::Vector3& at) {
        const Drovel::EntityId entity = system.createEntity();
        system.addComponent(entity, "LUM.Game.Man");
        system.addComponent(entity, Physical::registeredName);
        auto* physical =
            static_cast<Physical*>(system.getEntityComponents(entity, Physical::registeredName)[0]);
        physical->setPosition(at);
        return *physical;
    }

    // The chunk is reached through the entity system's message rather than by a direct call.
    // display() has to follow, since it completes the texture that the tests read back.
    void drawUi() {
        system.sendGlobalMessage("LUM.Game.DrawUi",
                                 DrawEvent{&screen, sf::FloatRect(0, 0, 800, 600), 1.0f / 60});
        screen.display();
    }

    sf::RenderTexture screen;
    Drovel::EntitySystem system;
    Chunk* chunk = nullptr;
};

// Tiles are 90 units wide, so this map covers 900 by 360. The view from x 100 to 300 and y 10 to
// 110 touches columns 1 to 3 and rows 0 to 1, which gives {1, 0, 3, 2}. A view that ends exactly
// on a tile's edge, as at y = 180, does not take in the next row.
TEST_F(ChunkDrawTest, OnlyTheVisibleTilesAreVisited) {
    const Chunk& c = loadMap({"GGGGGGGGGG", "GGGGGGGGGG", "GGGGGGGGGG", "GGGGGGGGGG"});
    struct Case {
        sf::FloatRect view;
        sf::Rect<unsigned> tiles;
    } cases[] = {
        {{-200, 0, 400, 180}, {0, 0, 3, 2}},            // left of the map: starts at column 0
        {{-500, -500, 5000, 5000}, {0, 0, 10, 4}},      // wider than the world: up to the last column
        {{100, 10, 200, 100}, {1, 0, 3, 2}},            // partly visible tiles at the right and bottom count
        {{5000, 5000, 800, 600}, {10, 4, 0, 0}},        // wholly outside: nothing
        {{-1e30f, -1e30f, 1e29f, 1e29f}, {0, 0, 0, 0}}, // absurd views convert safely
    };
    for (const auto& k : cases) {
        EXPECT_EQ(c.getVisibleTiles(k.view), k.tiles)
            << k.view.left << ", " << k.view.top << ", " << k.view.width << ", " << k.view.height;
    }
}

TEST_F(ChunkDrawTest, TheShoreStepsOnceASecondWithOneSharedDirection) {
    // Two beach tiles with shallow water between them: two shore sprites, in this order.
    loadMap({"BsB"});
    const auto& shore = chunk->getShoreSprites();
    ASSERT_EQ(shore.size(), 2u);
    const sf::FloatRect view(0, 0, 800, 600);

    // The step is due only when the timer is above one second, and drawGround itself adds no time:
    // the timer must come back unchanged.
    Chunk::shoreTimer = 1.0f;
    chunk->drawGround(screen, view);
    EXPECT_EQ(shore[0]->getTextureRect().top, 0) << "exactly one second is not yet due";
    EXPECT_EQ(Chunk::shoreTimer, 1.0f);

    // Each step moves the picture by 90. In the third step the first sprite is already at 180 and
    // stays there while the direction turns; the second sprite, handled after it, follows the new
    // direction back to 90. The outcome therefore depends on the sprites' order.
    const int expectedFirst[3] = {90, 180, 180};
    const int expectedSecond[3] = {90, 180, 90};
    for (int step = 0; step < 3; ++step) {
        Chunk::shoreTimer = 1.01f;
        chunk->drawGround(screen, view);
        // The timer restarts from zero, so the 0.01 past the second is dropped and not carried
        // over.
        EXPECT_EQ(Chunk::shoreTimer, 0.0f);
        EXPECT_EQ(shore[0]->getTextureRect().top, expectedFirst[step]) << "step " << step;
        EXPECT_EQ(shore[1]->getTextureRect().top, expectedSecond[step]) << "step " << step;
    }
    EXPECT_FALSE(Chunk::shoreForward);
}

// The ground as its tiles' own sprites draw it, one after the other, onto a cleared picture.
sf::Image tilesOneByOne(const Chunk& c, sf::RenderTexture& target, const sf::View& view, sf::Color under) {
    target.setView(view);
    target.clear(under);
    // The view's rectangle in world units, from its centre less half its size; the chunk is given
    // the same rectangle when it draws, so both cover the same tiles.
    const sf::FloatRect visible(view.getCenter() - view.getSize() / 2.0f, view.getSize());
    const sf::Rect<unsigned> range = c.getVisibleTiles(visible);
    for (unsigned x = range.left; x < range.left + range.width; ++x) {
        for (unsigned y = range.top; y < range.top + range.height; ++y) {
            target.draw(c.getTile(x, y));
        }
    }
    target.display();
    return target.getTexture().copyToImage();
}

TEST_F(ChunkDrawTest, EveryFrameShowsTheTilesPixelForPixelWhetherCachedOrNot) {
    // Every kind of ground with its borders, and a shore that steps.
    std::vector<std::string> rows(20, std::string(30, 'G'));
    for (unsigned y = 0; y < 20; ++y) {
        for (unsigned x = 0; x < 30; ++x) {
            // Columns run deep water, shallow water, beach and grass, then desert in the upper ten
            // rows and forest in the lower ten, so the beach meets shallow water along the whole
            // height.
            rows[y][x] = x < 8 ? 'd' : x < 11 ? 's' : x < 13 ? 'B' : x < 20 ? 'G' : y < 10 ? 'D' : 'F';
        }
    }
    const Chunk& c = loadMap(rows);
    ASSERT_FALSE(c.getShoreSprites().empty());
    sf::RenderTexture reference;
    ASSERT_TRUE(reference.create(800, 600));
    // Magenta shows through wherever no tile is drawn, past the map's top left corner.
    const sf::Color under(255, 0, 255);
    // The map is 2700 by 1800 units and this view spans about 550 to 2150 by 301 to 1501, so tiles
    // fill it. The fractions put the tile edges between whole pixels, where a rounding difference
    // between the two ways of drawing would show.
    const sf::View inside(sf::Vector2f(1350.25f, 900.75f), sf::Vector2f(1600, 1200));
    // Starts at (-499.5, -399.5). At two units to a pixel, almost 250 columns and 200 rows of the
    // picture lie off the map.
    const sf::View pastTheCorner(sf::Vector2f(300.5f, 200.5f), sf::Vector2f(1600, 1200));
    struct Frame {
        const sf::View* view;
        bool shoreDue;
    } frames[] = {
        {&inside, false},        {&inside, false},        {&inside, false},        {&inside, false},
        {&inside, true},         {&inside, false},        {&inside, false},        {&inside, false},
        {&pastTheCorner, false}, {&pastTheCorner, false}, {&pastTheCorner, false}, {&pastTheCorner, false},
        {&inside, false},
    };
    int index = 0;
    for (const Frame& frame : frames) {
        // Drawn before drawGround runs, so on the frame where the shore is due it uses the sprites
        // as they were before the step.
        const sf::Image expected = tilesOneByOne(c, reference, *frame.view, under);
        Chunk::shoreTimer = frame.shoreDue ? 1.5f : 0.0f;
        screen.setView(*frame.view);
        screen.clear(under);
        chunk->drawGround(screen, sf::FloatRect(frame.view->getCenter() - frame.view->getSize() / 2.0f,
                                                frame.view->getSize()));
        screen.display();
        const sf::Image shown = screen.getTexture().copyToImage();
        // Counting gives one message for each bad frame instead of up to 480,000.
        unsigned differing = 0;
        for (unsigned y = 0; y < 600; ++y) {
            for (unsigned x = 0; x < 800; ++x) {
                differing += shown.getPixel(x, y) != expected.getPixel(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0u) << "frame " << index;
        if (frame.view == &pastTheCorner) {
            EXPECT_EQ(shown.getPixel(10, 10), under) << "frame " << index;
        }
        ++index;
    }
}

TEST_F(ChunkDrawTest, TheMinimapIsComposedAroundThePlayerOnlyWhenItsOriginMoves) {
    // A desert square around the start tile (128, 128), in grass.
    std::vector<std::string> rows(200, std::string(200, 'G'));
    for (unsigned y = 118; y < 139; ++y) {
        for (unsigned x = 118; x < 139; ++x) {
            rows[y][x] = 'D';
        }
    }
    loadMap(rows);
    drawUi(); // no player yet: nothing is composed and nothing fails
    EXPECT_EQ(chunk->getLastMapOrigin(), sf::Vector2i(0, 0));

    Physical& player = addPlayer({4500, 4500, 0});
    drawUi();
    // Origin (0, 0) equals the starting last origin: not composed, so the picture is still clear.
    EXPECT_EQ(chunk->getLastMapOrigin(), sf::Vector2i(0, 0));
    EXPECT_EQ(Chunk::getMinimapTexture().copyToImage().getPixel(87, 87).a, 0);

    // 11520 / 90 is tile 128, and 128 - 50 gives the origin 78. The earlier position was tile 50,
    // whose origin is 0.
    player.setPosition({11520, 11520, 0});
    drawUi();
    EXPECT_EQ(chunk->getLastMapOrigin(), sf::Vector2i(78, 78));
    const sf::Image minimap = Chunk::getMinimapTexture().copyToImage();
    // Each biome in its ground's own colour.
    EXPECT_EQ(minimap.getPixel(87, 87), Chunk::minimapColours()[Chunk::Desert]);
    EXPECT_EQ(minimap.getPixel(87, 20), Chunk::minimapColours()[Chunk::Grass]);
    // The minimap shows the colour of the ground pictures, not the colour that marks grass in the
    // map picture.
    EXPECT_NE(Chunk::minimapColours()[Chunk::Grass], WorldFiles::colorOf('G'));
    for (const auto& corner :
         {sf::Vector2u(0, 0), sf::Vector2u(174, 0), sf::Vector2u(0, 174), sf::Vector2u(174, 174)}) {
        EXPECT_EQ(minimap.getPixel(corner.x, corner.y).a, 0) << corner.x << ", " << corner.y;
    }

    // On screen: 12 pixels from the top and right edges, the arrow over its centre.
    const sf::Image shot = screen.getTexture().copyToImage();
    // The minimap is 175 pixels wide, so its left edge is at 800 - 12 - 175 = 613. Here x is 701,
    // which is its column 88, on row 20 and north of the desert. The next two checks hit the arrow
    // at the centre and the desert 15 pixels beside it.
    EXPECT_EQ(shot.getPixel(800 - 12 - 87, 12 + 20), Chunk::minimapColours()[Chunk::Grass]);
    EXPECT_EQ(shot.getPixel(800 - 12 - 88, 12 + 88), sf::Color::Red);
    EXPECT_EQ(shot.getPixel(800 - 12 - 87 + 15, 12 + 88 + 15), Chunk::minimapColours()[Chunk::Desert]);
    EXPECT_EQ(shot.getPixel(800 - 5, 5), sf::Color::Transparent);
}

} // namespace
} // namespace LUM
