/*
 * Puts one log through clicks, updates and draws, and checks that it can be trimmed, tied,
 * dragged, untied, faded and laid to rest. The fixture places the log and a player beside it,
 * while two tests build their own world, one to have no player and one to choose when draws
 * happen. In click, true trims a log or unties a tied one, and false ties it. The rope pulls
 * during a draw, with no update needed, whereas the crown fades through updates alone.
 */
#include "actors/Woody.hpp"

#include "tests/actors/ActorTestWorld.hpp"

#include <gtest/gtest.h>

namespace LUM {
namespace {

using Testing::ActorTestWorld;

const Vesk::Math::Vector2 place(5000, 5000);
// Handed to each draw. The log lies far outside this rectangle, and the rope and the fall must
// work all the same.
const sf::FloatRect anywhere(0, 0, 800, 600);
const sf::Vector2f onTheLog(5000, 5000);

class WoodyTest : public ::testing::Test {
protected:
    WoodyTest() {
        const Drovel::EntityId entity = world.es.instantiateTemplate("LUM.Woody");
        log = &world.only<Woody>(entity);
        world.es.sendLocalMessage(entity, "LUM.SetPosition", place);
        world.update(); // the first update asks for the draw message
    }

    // The rope ends at this offset from the player's position, so its length is measured from
    // here. The player starts at (5050, 5060), which puts the hand at (5005, 4996), about 6 units
    // from the log.
    [[nodiscard]] Vesk::Math::Vector2 hand() const { return player->position - Vesk::Math::Vector2(45, 64); }

    // Must stay declared above player, whose initializer calls into it.
    ActorTestWorld world;
    Testing::PlayerStandIn* player = &world.addPlayer({place.x + 50, place.y + 60});
    Woody* log = nullptr;
};

TEST_F(WoodyTest, TrimmedThenTiedItIsDraggedOnARopeOf250) {
    EXPECT_TRUE(world.click(onTheLog, true));
    EXPECT_TRUE(log->isTrimmed());
    EXPECT_TRUE(world.click(onTheLog, false));
    ASSERT_TRUE(log->isTied());
    world.draw(anywhere);
    EXPECT_EQ(log->getPosition(), place) << "within the rope's length nothing pulls";

    // The hand moves to (5405, 4996), about 405 from the log, so the draw has to pull the log some
    // 155 nearer.
    player->position += Vesk::Math::Vector2(400, 0);
    world.draw(anywhere);
    EXPECT_NEAR(log->getPosition().distance(hand()), 250.0f, 1e-3);
    EXPECT_NEAR(log->getRopeLength(), 250.0f, 1e-3);
    // With the player standing still, a second draw must not creep the log any further.
    const Vesk::Math::Vector2 pulledTo = log->getPosition();
    world.draw(anywhere);
    EXPECT_NEAR(log->getPosition().x, pulledTo.x, 1e-3);
    EXPECT_NEAR(log->getPosition().y, pulledTo.y, 1e-3);
    EXPECT_TRUE(log->getBounds().contains(pulledTo)) << "the log is clicked where it now lies";
}

TEST_F(WoodyTest, TiedButUntrimmedItStaysWhereItLies) {
    EXPECT_TRUE(world.click(onTheLog, false));
    player->position += Vesk::Math::Vector2(400, 0);
    world.draw(anywhere);
    EXPECT_EQ(log->getPosition(), place);
    EXPECT_EQ(log->getRopeLength(), 0.0f);
}

TEST_F(WoodyTest, ARightClickUntiesATiedLogInsteadOfTrimmingIt) {
    EXPECT_TRUE(world.click(onTheLog, false));
    EXPECT_TRUE(log->isTied());
    EXPECT_TRUE(world.click(onTheLog, true));
    EXPECT_FALSE(log->isTied());
    EXPECT_FALSE(log->isTrimmed());
}

TEST_F(WoodyTest, ClicksItDoesNotTakePassOn) {
    player->position = {place.x + 200, place.y};
    EXPECT_FALSE(world.click(onTheLog, false)) << "out of reach for tying";
    EXPECT_FALSE(log->isTied());
    EXPECT_FALSE(world.click({place.x + 400, place.y}, true)) << "beside the log";
    EXPECT_FALSE(log->isTrimmed());
}

TEST(WoodyAlone, AClickWithNoLocalPlayerIsIgnored) {
    ActorTestWorld world;
    const Drovel::EntityId entity = world.es.instantiateTemplate("LUM.Woody");
    world.es.sendLocalMessage(entity, "LUM.SetPosition", place);
    EXPECT_FALSE(world.click(onTheLog, true));
    EXPECT_FALSE(world.click(onTheLog, false));
    EXPECT_FALSE(world.only<Woody>(entity).isTrimmed());
}

TEST_F(WoodyTest, TheCrownFadesAwayInTwoAndAHalfSeconds) {
    ASSERT_TRUE(world.click(onTheLog, true));
    for (int i = 0; i < 83; ++i) { // 2.515 s
        world.update();
    }
    EXPECT_GT(log->getAlpha(), 0);
    EXPECT_LT(log->getAlpha(), 10);
    for (int i = 0; i < 2; ++i) { // 2.576 s
        world.update();
    }
    EXPECT_LE(log->getAlpha(), 0);
}

// However the updates fall between draws, the log comes to rest where its fall ended.
TEST(WoodyFall, SettlesWhereTheFallEndsEvenWhenUpdatesOvershoot) {
    // With true, a draw follows each update of the fall. With false, nothing is drawn until one
    // long update has carried the angle well past the end.
    for (const bool drawEveryStep : {true, false}) {
        ActorTestWorld world;
        const Drovel::EntityId entity = world.es.instantiateTemplate("LUM.Woody");
        Woody& log = world.only<Woody>(entity);
        world.es.sendLocalMessage(entity, "LUM.SetPosition", place);
        int steps = 0;
        while (log.getAngle() < 85.0f && steps < 1000) {
            world.update();
            if (drawEveryStep) {
                world.draw(anywhere);
            }
            ++steps;
        }
        EXPECT_LT(steps, 150) << "the fall speeds up to 180 degrees a second";
        // At up to 180 degrees a second, 0.2 s adds as much as 36 degrees, so an angle just over
        // 85 can pass 100 in one update.
        world.update(drawEveryStep ? ActorTestWorld::step : 0.2f);
        if (!drawEveryStep) {
            ASSERT_GE(log.getAngle(), 100.0f);
        }
        for (int i = 0; i < 10 && !log.isSettled(); ++i) {
            world.draw(anywhere);
            world.update();
        }
        ASSERT_TRUE(log.isSettled());
        EXPECT_EQ(log.getPosition(), Vesk::Math::Vector2(place.x + 270, place.y - 140)) << drawEveryStep;
        EXPECT_GE(log.getAngle(), Woody::settledAngle);
        // Lying flat, the log is wider than tall.
        EXPECT_GT(log.getBounds().width, log.getBounds().height);
    }
}

} // namespace
} // namespace LUM
