// The player character's rules in a small real world (tests/actors/ManWorld.hpp): where it starts,
// its name, steering, floors and jumps, music, the map edge, footsteps, muting, what it tells the
// server, and the chat line.

#include "tests/actors/ManWorld.hpp"

namespace LUM {
namespace {

TEST_F(ManTest, FirstManIsTheLocalPlayerAndLaterOnesAreRemote) {
    Man* other = spawn();
    EXPECT_TRUE(player->isLocal());
    EXPECT_FALSE(other->isLocal());
    EXPECT_EQ(Man::getLocalPlayer(), player->owner);

    const Drovel::Message reply = player->askGlobal("Man.GetLocalPlayer");
    ASSERT_TRUE(reply.handled);
    EXPECT_EQ(reply.sender, player);

    // Only the local player steers by the keyboard.
    place(player, centreOf(2, 1));
    place(other, centreOf(3, 1));
    pressed = {sf::Keyboard::D};
    step(10);
    EXPECT_GT(player->getSpeed().x, 100.0f);
    EXPECT_EQ(other->getSpeed().x, 0.0f);
}

TEST_F(ManTest, EveryManStartsAtTheMapCentreWithTheCharacterShape) {
    Man* other = spawn();
    for (Man* man : {player, other}) {
        EXPECT_EQ(man->getPosition(), Vector3(11520, 11520, 0));
        ASSERT_NE(man->getPhysical()->getShape(), nullptr);
        // The octagon's farthest corner is (70, 10) from the centre.
        EXPECT_NEAR(man->getPhysical()->getRadiusSquared(), 70.0f * 70.0f + 10.0f * 10.0f, 1.0f);
    }
}

TEST_F(ManTest, NamesAreAnsweredAsGivenAndShownMasked) {
    Man* other = spawn();
    system->sendLocalMessage(other->owner, "Man.SetName", std::make_tuple(7u, sf::String("shitbird")));
    EXPECT_EQ(other->getPlayerId(), 7u);
    EXPECT_NE(other->getLabel().find("bird"), sf::String::InvalidPos);
    EXPECT_EQ(other->getLabel().find("shit"), sf::String::InvalidPos);

    const Drovel::Message reply = player->askGlobal("Man.GetName", 7u);
    ASSERT_TRUE(reply.handled);
    EXPECT_EQ(reply.sender, other);
    EXPECT_EQ(boost::any_cast<sf::String>(reply.payload), "shitbird");
    EXPECT_FALSE(player->askGlobal("Man.GetName", 99u).handled);
    EXPECT_EQ(boost::any_cast<sf::String>(player->askGlobal("Man.GetName", 0u).payload), "Local Player");
}

// The movement rules themselves are tabled in ManMotionTest; these prove that the character runs them
// on the real binds, its own body and the ground it stands on.

TEST_F(ManTest, TheBindsSteerByTheMovementRules) {
    pressed = {sf::Keyboard::W, sf::Keyboard::D, sf::Keyboard::LShift};
    const float maxSpeed = ManMotion::topSpeed(1.0f);
    Vesk::Math::Vector2 expected;
    for (int i = 0; i < 10; ++i) {
        place(player, centreOf(2, 1)); // stay clear of the edges
        step();
        expected = ManMotion::steer(expected, ManMotion::wantedDirection(1, 0, 0, 1, maxSpeed), dt, maxSpeed);
        EXPECT_NEAR(player->getSpeed().x, expected.x, 1e-3f) << "update " << i;
        EXPECT_NEAR(player->getSpeed().y, expected.y, 1e-3f) << "update " << i;
    }
    EXPECT_GT(expected.getLength(), ManMotion::topSpeed(0.0f));
}

TEST_F(ManTest, SinksToTheFloorOfTheGroundUnderfootAndSnapsBackOnGrass) {
    place(player, centreOf(2, 1));
    step(5);
    place(player, centreOf(1, 0));
    const float floor = ManMotion::floorHeight(ShWater);
    for (int i = 0; i < 100 && !(player->isGrounded() && player->getPosition().z == floor); ++i) {
        step();
    }
    EXPECT_EQ(player->getPosition().z, floor);
    EXPECT_TRUE(player->isGrounded());
    EXPECT_EQ(player->getSpeed().z, 0.0f);
    EXPECT_TRUE(player->isSubmerged());

    // Back on grass the floor is above the feet: up in one update.
    Vector3 onGrass = centreOf(2, 1);
    onGrass.z = floor;
    place(player, onGrass);
    step();
    EXPECT_EQ(player->getPosition().z, 0.0f);
    EXPECT_TRUE(player->isGrounded());
    EXPECT_FALSE(player->isSubmerged());
}

TEST_F(ManTest, JumpsFromTheFloorAndAgainOnLandingWhileHeld) {
    place(player, centreOf(2, 1));
    step(3);
    ASSERT_TRUE(player->isGrounded());
    pressed = {sf::Keyboard::Space};
    step();
    EXPECT_FALSE(player->isGrounded());
    EXPECT_EQ(player->getSpeed().z, ManMotion::jumpSpeed);
    step();
    EXPECT_GT(player->getPosition().z, 0.0f);
    EXPECT_LT(player->getSpeed().z, ManMotion::jumpSpeed);

    // Falls back and, with Jump still held, leaves again in the landing update.
    float highest = 0;
    int updates = 0;
    for (; updates < 200 && player->getSpeed().z != ManMotion::jumpSpeed; ++updates) {
        step();
        highest = std::max(highest, player->getPosition().z);
    }
    EXPECT_LT(updates, 200);
    EXPECT_GT(highest, 50.0f);
    EXPECT_FALSE(player->isGrounded());

    pressed.clear();
    for (int i = 0; i < 200 && !player->isGrounded(); ++i) {
        step();
    }
    EXPECT_TRUE(player->isGrounded());
    EXPECT_EQ(player->getPosition().z, 0.0f);
}

TEST_F(ManTest, MusicFollowsTheBiomesWalkedThrough) {
    // Grass first (the adventure starts at once), the desert, then grass straight from it.
    for (const auto& [tx, ty] : {std::pair{2u, 1u}, std::pair{0u, 0u}, std::pair{0u, 1u}}) {
        place(player, centreOf(tx, ty));
        step(2);
    }
    EXPECT_EQ(recorder->tracks, (std::vector<std::string>{AssetFiles::grassMusic, AssetFiles::desertMusic,
                                                          AssetFiles::grassMusic}));
}

TEST_F(ManTest, StartingInTheDesertChangesNothing) {
    place(player, centreOf(0, 0));
    step(3);
    EXPECT_TRUE(recorder->tracks.empty());
}

TEST_F(ManTest, TheMapEdgeBlocksAndPutsBack) {
    pressed = {sf::Keyboard::A};
    for (int i = 0; i < 5; ++i) {
        place(player, {45, 135, 0});
        step();
        EXPECT_EQ(player->getSpeed().x, 0.0f);
    }
    pressed.clear();
    // Off the east edge: back onto the last column, before the body moves on by its speed.
    place(player, {500, 100, 12});
    step();
    EXPECT_NEAR(player->getPosition().x, 360.0f, 20.0f);
    EXPECT_NEAR(player->getPosition().y, 90.0f, 20.0f);
}

TEST_F(ManTest, FootstepsSoundOfTheGroundUnderfootAndAJumpIsHeard) {
    Vesk::SoundEffects& sounds = engine->getSounds();
    struct Case {
        unsigned tx;
        unsigned ty;
        const char* step;
    };
    for (const Case c : {Case{2, 1, AssetFiles::stepGrassSound}, Case{0, 0, AssetFiles::stepSandSound},
                         Case{1, 0, AssetFiles::stepWaterSound}, Case{3, 0, nullptr}}) {
        pressed.clear();
        place(player, centreOf(c.tx, c.ty));
        step(40); // settle onto this ground
        sounds.clearRecord();
        pressed = {sf::Keyboard::D};
        for (int i = 0; i < 33; ++i) {
            place(player, centreOf(c.tx, c.ty));
            step();
        }
        std::vector<std::string> heard;
        for (const auto& request : sounds.getRecord()) {
            heard.push_back(request.file);
            EXPECT_EQ(request.volume, 1.0f) << "the local player hears its own steps in full";
        }
        // About 270 pixels a second, a stride every 95 pixels.
        if (c.step) {
            EXPECT_GE(heard.size(), 2u) << "tile " << c.tx << "," << c.ty;
            EXPECT_LE(heard.size(), 3u) << "tile " << c.tx << "," << c.ty;
        }
        EXPECT_EQ(std::count(heard.begin(), heard.end(), c.step ? c.step : ""),
                  static_cast<long>(heard.size()))
            << "tile " << c.tx << "," << c.ty;
    }

    pressed = {sf::Keyboard::Space};
    place(player, centreOf(2, 1));
    sounds.clearRecord();
    step();
    ASSERT_FALSE(sounds.getRecord().empty());
    EXPECT_EQ(sounds.getRecord().back().file, AssetFiles::jumpSound);
}

TEST_F(ManTest, MMutesTheGameAndUnmutesItButIsALetterInTheChatLine) {
    sf::Event m{};
    m.type = sf::Event::KeyReleased;
    m.key.code = sf::Keyboard::M;
    sendEvent(m); // the first event after start-up is passed over
    sendEvent(m);
    EXPECT_TRUE(engine->isMuted());
    sendEvent(m);
    EXPECT_FALSE(engine->isMuted());
    sendEvent(returnReleased());
    sendEvent(m);
    sendEvent(typed('m'));
    EXPECT_FALSE(engine->isMuted());
    EXPECT_EQ(Man::getChatText(), "m");
}

TEST_F(ManTest, MovementGoesToTheServerEveryThirdUpdate) {
    connectClient();
    pressed = {sf::Keyboard::D};
    for (int update = 1; update <= 9; ++update) {
        // A fresh position each time tells the packets apart.
        place(player, {100.0f + update, 135.0f, 0.0f});
        const Vector3 before = player->getPosition();
        player->update(dt);
        if (update % 3 != 0) {
            continue;
        }
        const Network::Packet packet = nextFrame();
        EXPECT_EQ(packet.getChannel(), Network::Messages::playerMoveChannel);
        const std::string& bytes = packet.getPayload();
        ASSERT_EQ(bytes.size(), 25u);
        EXPECT_EQ(bytes[0], 2);
        float values[6];
        std::memcpy(values, bytes.data() + 1, sizeof values);
        const Vector3 speed = player->getSpeed();
        EXPECT_EQ(values[0], before.x) << "update " << update;
        EXPECT_EQ(values[1], before.y);
        EXPECT_EQ(values[2], before.z);
        EXPECT_EQ(values[3], speed.x);
        EXPECT_EQ(values[4], speed.y);
        EXPECT_EQ(values[5], speed.z);
    }
}

TEST_F(ManTest, TypingAChatLine) {
    connectClient();
    bool handled = false;
    // The very first event is dropped, whatever it is.
    sendEvent(returnReleased(), &handled);
    EXPECT_FALSE(Man::isChatOpen());
    EXPECT_FALSE(handled);

    sendEvent(returnReleased(), &handled);
    EXPECT_TRUE(Man::isChatOpen());
    EXPECT_TRUE(handled);
    EXPECT_TRUE(input->isDisabled());

    for (const sf::Uint32 code :
         {sf::Uint32('h'), sf::Uint32('x'), sf::Uint32(8), sf::Uint32('i'), sf::Uint32(1), sf::Uint32(127),
          sf::Uint32(0x9B), sf::Uint32(' '), sf::Uint32(0xE9)}) {
        sendEvent(typed(code), &handled);
        EXPECT_FALSE(handled);
    }
    const sf::String expected = sf::String("hi ") + sf::String(sf::Uint32(0xE9));
    EXPECT_EQ(Man::getChatText(), expected);
    const Drovel::Message typing = player->askGlobal("ChatMessage");
    ASSERT_TRUE(typing.handled);
    EXPECT_EQ(boost::any_cast<sf::String>(typing.payload), expected);

    // The server has the line by the time the game hears of it.
    bool serverHadIt = false;
    recorder->onLine = [&] {
        const Network::Packet packet = nextFrame();
        serverHadIt = packet.getChannel() == Network::Messages::chatChannel;
        Network::Packet copy = packet;
        EXPECT_EQ(Network::Messages::readChatLine(copy), expected);
    };
    sendEvent(returnReleased(), &handled);
    EXPECT_TRUE(handled);
    EXPECT_FALSE(Man::isChatOpen());
    EXPECT_FALSE(input->isDisabled());
    EXPECT_TRUE(serverHadIt);
    ASSERT_EQ(recorder->lines.size(), 1u);
    EXPECT_EQ(std::get<0>(recorder->lines[0]), 0u);
    EXPECT_EQ(std::get<1>(recorder->lines[0]), expected);
    EXPECT_TRUE(Man::getChatText().isEmpty());
    EXPECT_FALSE(player->askGlobal("ChatMessage").handled);

    // An empty line sends nothing but gives the keyboard back.
    recorder->onLine = nullptr;
    sendEvent(returnReleased());
    EXPECT_TRUE(input->isDisabled());
    sendEvent(typed(8));
    sendEvent(returnReleased());
    EXPECT_FALSE(input->isDisabled());
    EXPECT_EQ(recorder->lines.size(), 1u);
}

TEST_F(ManTest, WhileTypingTheCharacterCoastsToAStop) {
    place(player, centreOf(2, 1));
    pressed = {sf::Keyboard::D};
    sendEvent(returnReleased()); // dropped
    step(20);
    sendEvent(returnReleased());
    ASSERT_TRUE(Man::isChatOpen());
    for (int i = 0; i < 60; ++i) {
        place(player, centreOf(2, 1));
        step();
    }
    EXPECT_LT(player->getSpeed().x, 1.0f);
}

TEST_F(ManTest, MissingPartnersSkipTheWork) {
    // A Man on an entity without a Physical: nothing to move or draw.
    const Drovel::EntityId bare = system->createEntity();
    system->addComponent(bare, "LUM.Game.Man");
    auto* lonely = static_cast<Man*>(system->getEntityComponents(bare, "LUM.Game.Man").front());
    EXPECT_EQ(lonely->getPhysical(), nullptr);

    // The local player loses its Physical, then the world loses its chunk.
    ASSERT_TRUE(player->askGlobal("LUM.Game.Man.GetPosition").handled);
    system->destroyComponent(player->getPhysical());
    EXPECT_EQ(player->getPhysical(), nullptr);
    EXPECT_FALSE(player->askGlobal("LUM.Game.Man.GetPosition").handled);
    step(3);
    system->destroyComponent(chunk);

    sf::RenderTexture target;
    ASSERT_TRUE(target.create(64, 64));
    EXPECT_NO_THROW(system->sendGlobalMessage(GameMessages::draw.name, DrawPayload{&target, {}, 0.0f}));
    EXPECT_EQ(player->getPosition(), Vector3());

    // A fresh body on the player's entity works without a world.
    system->addComponent(player->owner, "LUM.Physical");
    ASSERT_NE(player->getPhysical(), nullptr);
    pressed = {sf::Keyboard::D};
    step(5);
    EXPECT_GT(player->getSpeed().x, 0.0f);
    EXPECT_TRUE(recorder->tracks.empty());
}

} // namespace
} // namespace LUM
