// How the player character is drawn, in the small real world of tests/actors/ManWorld.hpp: cut at
// the waterline, walking in step with its speed, another player smoothed to its last report, and the
// name labels.

#include "tests/actors/ManWorld.hpp"

namespace LUM {
namespace {

TEST_F(ManTest, BodyIsCutAtTheWaterline) {
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(800, 800));
    const auto redAt = [&](unsigned x, unsigned y) {
        target.clear(sf::Color::Black);
        player->draw(target);
        target.display();
        return target.getTexture().copyToImage().getPixel(x, y) == sf::Color::Red;
    };
    // Feet at (400, 400): the 180 x 270 body covers x 310 to 490, y 130 to 400.
    place(player, {400, 400, 0});
    EXPECT_TRUE(redAt(400, 200));
    EXPECT_TRUE(redAt(400, 390));
    // Sunk by 180 the body starts at the feet minus 90 and keeps its top 90 rows.
    place(player, {400, 400, -180});
    EXPECT_FALSE(redAt(400, 200));
    EXPECT_TRUE(redAt(400, 320));
    EXPECT_FALSE(redAt(400, 405));
}

TEST_F(ManTest, WalkAnimationFollowsTheSpeed) {
    place(player, centreOf(2, 1));
    step();
    EXPECT_EQ(player->getAnimationName(), "Idle");
    pressed = {sf::Keyboard::W, sf::Keyboard::A};
    for (int i = 0; i < 10; ++i) {
        place(player, centreOf(2, 1));
        step();
    }
    EXPECT_EQ(player->getAnimationName(), "UpLeft");
}

// Another player's reports come about eleven times a second, evenly or in late bursts; the frames come
// at 60 a second with the fixed updates in between, as the frame loop runs them.
TEST_F(ManTest, AnotherPlayerIsDrawnSmoothlyAndEndsWhereItsLastReportSays) {
    place(player, {45, 30, 0}); // clear of the walker's row
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(64, 64));
    const float walk = ManMotion::topSpeed(0.0f);
    const float interval = 0.09f;
    const float latency = 0.04f;
    const float frame = 1.0f / 60.0f;
    const int reports = 17;
    const Vector3 start(20, 135, 0);

    for (const int burst : {1, 3}) {
        SCOPED_TRACE(burst == 1 ? "evenly spaced" : "in bursts of three");
        Network::Channels::PlayerStream stream;
        const std::uint32_t number = 7 + burst;
        stream.join(number, "Walker", start, true);
        auto* walker = dynamic_cast<Man*>(
            system->getEntityComponents(stream.getPlayers().at(number), Man::componentName).front());
        ASSERT_NE(walker, nullptr);
        ASSERT_FALSE(walker->isLocal());

        // Report k is sent at k intervals along the line; the last one says the walker has stopped.
        const auto reported = [&](int k) {
            return start + Vector3(walk * interval * static_cast<float>(k), 0, 0);
        };
        // A report arrives a little after the last one of its burst was sent.
        const auto arrival = [&](int k) {
            const int lastOfBurst = std::min((k / burst) * burst + burst - 1, reports - 1);
            return static_cast<float>(lastOfBurst) * interval + latency;
        };
        const auto deliver = [&](int k) {
            const Vector3 speed = k < reports - 1 ? Vector3(walk, 0, 0) : Vector3();
            stream.move(number, reported(k), speed);
        };
        const DrawnWalk drawn = drawFrames(*walker, target, frame, reports, arrival, deliver);
        ASSERT_EQ(drawn.delivered, reports);
        EXPECT_EQ(drawn.animations.at(50), "Right");

        std::size_t firstMove = 1;
        while (firstMove < drawn.x.size() && drawn.x[firstMove] == drawn.x[firstMove - 1]) {
            ++firstMove;
        }
        const auto last = static_cast<std::size_t>(drawn.lastArrivalFrame);
        const float mean =
            (drawn.x[last] - drawn.x[firstMove - 1]) / static_cast<float>(last - firstMove + 1);
        EXPECT_NEAR(mean, walk * frame, 0.2f * walk * frame);
        for (std::size_t i = 1; i < drawn.x.size(); ++i) {
            EXPECT_LE(std::abs(drawn.x[i] - drawn.x[i - 1]), 1.5f * mean) << "frame " << i;
        }
        EXPECT_EQ(drawn.x.back(), reported(reports - 1).x);
        // The body, which collisions use, is where the reports put it.
        EXPECT_EQ(walker->getPosition(), reported(reports - 1));
        EXPECT_EQ(walker->getAnimationName(), "Idle");
    }
}

TEST_F(ManTest, OnlyOtherPlayersWearANameLabel) {
    Man* other = spawn();
    system->sendLocalMessage(other->owner, "Man.SetName", std::make_tuple(3u, sf::String("Bob")));
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(800, 800));
    // The label is centred 300 above the feet, clear of the body's top at 270.
    const auto labelShown = [&](Man* man) {
        place(man, {400, 500, 0});
        target.clear(sf::Color::Blue);
        man->draw(target);
        // The labels go over the whole world, after every tree.
        if (ManOverlay* overlay = ManOverlay::get()) {
            overlay->drawLabels(target);
        }
        target.display();
        const sf::Image image = target.getTexture().copyToImage();
        bool white = false;
        bool black = false;
        for (unsigned x = 340; x < 460; ++x) {
            for (unsigned y = 170; y < 225; ++y) {
                const sf::Color c = image.getPixel(x, y);
                white = white || (c.r > 200 && c.g > 200 && c.b > 200);
                black = black || (c.r < 30 && c.g < 30 && c.b < 30);
            }
        }
        return white && black;
    };
    ASSERT_NE(ManOverlay::get(), nullptr) << "the local player brings the overlay";
    EXPECT_TRUE(labelShown(other));
    EXPECT_FALSE(labelShown(player));
}

} // namespace
} // namespace LUM
