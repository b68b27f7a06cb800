/*
 * Checks a cactus through a live entity system: its random stem height, its static collision
 * circle, the clicks it takes and when it is drawn. Each test builds its own world and plants
 * cacti around one shared foot point. Clicks travel as messages that report whether they were
 * handled, and drawing is judged by counting painted pixels. The box that takes clicks and the box
 * of the picture differ in height, which the drawing test relies on.
 */
#include "actors/Cactus.hpp"

#include "tests/actors/ActorTestWorld.hpp"
#include "world/CollisionShape.hpp"
#include "world/Physical.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace LUM {
namespace {

using Testing::ActorTestWorld;

// The bottom middle of a cactus; y grows downward, so the stem lies at smaller y.
const Vesk::Math::Vector2 foot(7000, 7000);

TEST(Cactus, StandsAsAStaticCircleOfRadius25WithAStemOf3To12) {
    ActorTestWorld world;
    std::srand(7);
    bool seen3 = false;
    bool seen12 = false;
    for (int i = 0; i < 200; ++i) {
        Cactus& cactus = world.plant<Cactus>("LUM.Cactus", {foot.x + 100.0f * i, foot.y});
        ASSERT_GE(cactus.getHeight(), 3);
        ASSERT_LE(cactus.getHeight(), 12);
        seen3 = seen3 || cactus.getHeight() == 3;
        seen12 = seen12 || cactus.getHeight() == 12;
    }
    EXPECT_TRUE(seen3 && seen12);

    Cactus& cactus = world.plant<Cactus>("LUM.Cactus", foot);
    const auto* physical =
        dynamic_cast<const Physical*>(world.es.getEntityComponents(cactus.owner, "LUM.Physical")[0]);
    EXPECT_TRUE(physical->getStatic());
    ASSERT_NE(physical->getShape(), nullptr);
    EXPECT_EQ(physical->getShape()->getRadius(), 25.0f);
    EXPECT_EQ(physical->getPosition(), Vesk::Math::Vector3(foot.x, foot.y, 0));
    // The height drawn at random does not enter here: the box is x 6970 to 7030, y 6700 to 7000
    // for a stem of 3 or of 12.
    EXPECT_EQ(cactus.getBounds(), sf::FloatRect(foot.x - 30, foot.y - 300, 60, 300));
}

TEST(Cactus, EveryClickOnItIsConsumedAndOnlyARightClickMarksIt) {
    ActorTestWorld world;
    Cactus& cactus = world.plant<Cactus>("LUM.Cactus", foot);
    struct Case {
        sf::Vector2f at;
        bool right;
        bool taken;
        bool marked;
    };
    // The rows share one cactus and run in order: the rows that expect no mark must come before
    // the first right click that hits.
    const Case cases[] = {
        {{foot.x, foot.y - 10}, false, true, false},
        {{foot.x + 31, foot.y - 10}, true, false, false}, // just beside it
        {{foot.x, foot.y - 301}, true, false, false},     // just above it
        {{foot.x, foot.y + 1}, true, false, false},       // just below it
        {{foot.x - 29, foot.y - 299}, true, true, true},
        {{foot.x, foot.y - 10}, true, true, true}, // marked for good
    };
    for (const Case& c : cases) {
        EXPECT_EQ(world.click(c.at, c.right), c.taken) << c.at.x << ", " << c.at.y;
        EXPECT_EQ(cactus.isMarked(), c.marked) << c.at.x << ", " << c.at.y;
    }
}

TEST(Cactus, TheLowerOfTwoOverlappingCactiTakesTheClick) {
    ActorTestWorld world;
    Cactus& upper = world.plant<Cactus>("LUM.Cactus", foot);
    Cactus& lower = world.plant<Cactus>("LUM.Cactus", {foot.x + 20, foot.y + 100});
    // The click at (7010, 6950) lies in both boxes: the upper spans y 6700 to 7000, the lower 6800
    // to 7100.
    EXPECT_TRUE(world.click({foot.x + 10, foot.y - 50}, true));
    EXPECT_TRUE(lower.isMarked());
    EXPECT_FALSE(upper.isMarked());
}

TEST(Cactus, ATallStemIsDrawnWhenOnlyItsTopIsOnScreen) {
    ActorTestWorld world;
    std::srand(1);
    Cactus* tall = nullptr;
    for (int i = 0; i < 200 && tall == nullptr; ++i) {
        Cactus& cactus = world.plant<Cactus>("LUM.Cactus", foot);
        if (cactus.getHeight() == 12) {
            tall = &cactus;
        }
    }
    ASSERT_NE(tall, nullptr);
    const sf::FloatRect picture = tall->getPictureBounds();
    EXPECT_EQ(picture.top, foot.y - 390) << "twelve pieces and the top, 30 each";
    EXPECT_GE(picture.left + picture.width, foot.x + 45) << "the arm reaches right of the stem";
    // A view ending 350 above the foot shows only the top of the stem, which must still be drawn;
    // one ending 400 above it shows nothing of any cactus.
    EXPECT_GT(world.drawnPixels({foot.x - 400, foot.y - 950, 800, 600}), 0u);
    // The picture's top is 390 above the foot, so a view ending at 350 holds 40 units of it and
    // one ending at 400 none; both lie wholly above the 300 high click box.
    EXPECT_EQ(world.drawnPixels({foot.x - 400, foot.y - 1000, 800, 600}), 0u);
}

} // namespace
} // namespace LUM
