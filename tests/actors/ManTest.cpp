// The player character in a small real world: an entity system with the
// engine, a chunk loaded from a 5 x 2 map, the "LUM.Man" template, input
// binds read from an injected keyboard and a network client connected to a
// loopback listener that stands in for the server. Needs a display (the
// animation and the sheets are textures).

#include "actors/Man.hpp"

#include "actors/ManMotion.hpp"
#include "actors/ManOverlay.hpp"
#include "engine/Engine.hpp"
#include "engine/InputManager.hpp"
#include "engine/ResourceManager.hpp"
#include "engine/SoundEffects.hpp"
#include "network/Client.hpp"
#include "network/Messages.hpp"
#include "network/Packet.hpp"
#include "network/channels/PlayerStream.hpp"
#include "runtime/EntitySystem.hpp"
#include "tests/actors/ManAssets.hpp"
#include "world/AssetFiles.hpp"
#include "world/Chunk.hpp"
#include "world/DrawMessages.hpp"
#include "world/Physical.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Network/SocketSelector.hpp>
#include <SFML/Network/TcpListener.hpp>
#include <SFML/Window/Event.hpp>
#include <algorithm>
#include <boost/any.hpp>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace LUM {
namespace {

namespace fs = std::filesystem;
using Vesk::Math::Vector3;

constexpr float dt = 1.0f / 33.0f;

// The tiles of the test map, by tile coordinates:
//   row 0: Desert  ShWater Grass DeWater Beach
//   row 1: Grass   Grass   Grass Grass   Grass
const sf::Color desert(167, 179, 108), shallow(64, 49, 252), grass(30, 255, 0), deep(16, 4, 184),
    beach(218, 255, 47);

Vector3 centreOf(unsigned tx, unsigned ty) {
    return {tx * 90.0f + 45.0f, ty * 90.0f + 45.0f, 0.0f};
}

void writePicture(const fs::path& path, unsigned width, unsigned height, sf::Color colour) {
    sf::Image image;
    image.create(width, height, colour);
    ASSERT_TRUE(image.saveToFile(path.string()));
}

// The pictures and the animation file a Man loads, written once per process.
const fs::path& assetFolder() {
    static const fs::path folder = [] {
        fs::path dir = fs::temp_directory_path() / ("man-test-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        writePicture(dir / "hair.png", 50, 10, sf::Color::Transparent);
        writePicture(dir / "shadow.png", 180, 270, sf::Color::Transparent);
        sf::Image map;
        map.create(5, 2, grass);
        map.setPixel(0, 0, desert);
        map.setPixel(1, 0, shallow);
        map.setPixel(3, 0, deep);
        map.setPixel(4, 0, beach);
        map.saveToFile((dir / "map.png").string());
        EXPECT_TRUE(Testing::writeManAnimation(dir));
        return dir;
    }();
    return folder;
}

constexpr const char* binds = R"({
  "Binds": ["Up", "Down", "Left", "Right", "Run", "Jump"],
  "Primary": [
    {"Input": "Up", "Key": {"Key": "W"}}, {"Input": "Down", "Key": {"Key": "S"}},
    {"Input": "Left", "Key": {"Key": "A"}}, {"Input": "Right", "Key": {"Key": "D"}},
    {"Input": "Run", "Key": {"Key": "LShift"}}, {"Input": "Jump", "Key": {"Key": "Space"}}],
  "Secondary": []})";

// Hears what the character tells the rest of the game.
class Recorder final : public Drovel::Component {
public:
    Recorder() : Drovel::Component("Test.Recorder") {}
    void onAttached() override {
        requestMessage("Vesk.Music.Play", [this](Drovel::Message& m) {
            tracks.push_back(std::get<0>(boost::any_cast<std::tuple<std::string, float, bool>>(m.payload)));
        });
        requestMessage("LUM.Chat.Message", [this](Drovel::Message& m) {
            lines.push_back(boost::any_cast<std::tuple<unsigned int, sf::String>>(m.payload));
            if (onLine) {
                onLine();
            }
        });
    }
    std::vector<std::string> tracks;
    std::vector<std::tuple<unsigned int, sf::String>> lines;
    std::function<void()> onLine;
};

// Stands in for a component kind these tests do not look at.
class Stub final : public Drovel::Component {
public:
    explicit Stub(std::string kind) : Drovel::Component(std::move(kind)) {}
};

// What a remote walker looked like over a run of frames.
struct DrawnWalk {
    std::vector<float> x;                // its drawn x at each frame
    std::vector<std::string> animations; // its animation at each frame
    int lastArrivalFrame = 0;            // the frame in which its last report arrived
    int delivered = 0;                   // how many reports arrived
};

class ManTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs a display for textures";
        }
        previousFolder = fs::current_path();
        fs::current_path(assetFolder());
        Man::resetSharedState();
        ResourceManager::loadSpritesheet("Man::Hair", "hair.png", 5, 1);
        ResourceManager::loadTexture("Man::Shadow", "shadow.png");

        system = std::make_unique<Drovel::EntitySystem>();
        engine = std::make_unique<Vesk::Engine>(*system, 255);
        input = engine->getService<Vesk::InputManager>();
        input->parseBinds(binds);
        input->setKeySource([this](sf::Keyboard::Key key) { return pressed.count(key) != 0; });

        system->registerComponent("LUM.Game.Man", [] { return new Man(); });
        system->registerComponent("LUM.Physical", [] { return new Physical(); });
        system->registerComponent("LUM.Components.Soul", [] { return new Stub("LUM.Components.Soul"); });
        system->registerComponent("LUM.Game.Chunk", [] { return new Chunk(); });
        system->registerComponent("Test.Plant", [] { return new Stub("Test.Plant"); });
        system->registerComponent("Test.Recorder", [] { return new Recorder(); });
        system->registerTemplate("LUM.Man", {"LUM.Game.Man", "LUM.Physical", "LUM.Components.Soul"});
        system->registerTemplate("LUM.Tree", {"Test.Plant"});
        system->registerTemplate("LUM.Cactus", {"Test.Plant"});

        const Drovel::EntityId world = system->createEntity();
        auto* chunkComponent = static_cast<Chunk*>(system->createComponent("LUM.Game.Chunk"));
        system->addComponent(world, chunkComponent);
        chunkComponent->load("map.png");
        chunk = chunkComponent;

        const Drovel::EntityId recorderEntity = system->createEntity();
        recorder = static_cast<Recorder*>(system->createComponent("Test.Recorder"));
        system->addComponent(recorderEntity, recorder);

        player = spawn();
    }

    void TearDown() override {
        if (client) {
            engine->removeService<Network::Client>();
            client.reset();
        }
        engine.reset();
        system.reset();
        if (!previousFolder.empty()) {
            fs::current_path(previousFolder);
        }
    }

    Man* spawn() {
        const Drovel::EntityId entity = system->instantiateTemplate("LUM.Man");
        return static_cast<Man*>(system->getEntityComponents(entity, "LUM.Game.Man").front());
    }

    void place(Man* man, Vector3 at) { man->getPhysical()->setPosition(at); }

    // One fixed step of the whole world, as the frame loop sends it.
    void step(int times = 1) {
        for (int i = 0; i < times; ++i) {
            system->sendGlobalMessage("LUM.Game.Update", dt);
        }
    }

    void sendEvent(const sf::Event& event, bool* handled = nullptr) {
        Drovel::Message message(Drovel::MessageType::Plain, nullptr, event);
        system->sendGlobalMessage(system->getId(Drovel::RequestType::MessageName, "LUM.Game.Event"), message);
        if (handled) {
            *handled = message.handled;
        }
    }

    static sf::Event returnReleased() {
        sf::Event e{};
        e.type = sf::Event::KeyReleased;
        e.key.code = sf::Keyboard::Return;
        return e;
    }

    static sf::Event typed(sf::Uint32 code) {
        sf::Event e{};
        e.type = sf::Event::TextEntered;
        e.text.unicode = code;
        return e;
    }

    // A client connected to a listener of our own; `server` is its far end.
    void connectClient() {
        ASSERT_EQ(listener.listen(sf::Socket::AnyPort, sf::IpAddress::LocalHost), sf::Socket::Done);
        client = std::make_unique<Network::Client>(
            Network::Endpoint(sf::IpAddress::LocalHost, listener.getLocalPort()));
        client->connect("tester");
        ASSERT_EQ(listener.accept(server), sf::Socket::Done);
        engine->addService<Network::Client>(client.get());
        const Network::Packet hello = nextFrame();
        ASSERT_EQ(hello.getChannel(), 0);
    }

    // The next frame the client sent; fails the test rather than waiting for ever.
    Network::Packet nextFrame() {
        Network::Packet packet;
        sf::SocketSelector selector;
        selector.add(server);
        while (true) {
            std::size_t frameSize = 0;
            if (Network::Packet::extract(received, packet, frameSize) == Network::Packet::Extract::Ok) {
                received.erase(0, frameSize);
                return packet;
            }
            if (!selector.wait(sf::seconds(5))) {
                ADD_FAILURE() << "no frame from the client";
                return packet;
            }
            char bytes[4096];
            std::size_t got = 0;
            if (server.receive(bytes, sizeof bytes, got) != sf::Socket::Done) {
                ADD_FAILURE() << "the client closed the connection";
                return packet;
            }
            received.append(bytes, got);
        }
    }

    // 150 frames of `frame` seconds with the fixed updates in between, as the frame loop runs them:
    // before each update, every report whose `arrival` time has come is handed to `deliver`.
    template <typename Arrival, typename Deliver>
    DrawnWalk drawFrames(const Man& walker, sf::RenderTexture& target, float frame, int reports,
                         Arrival arrival, Deliver deliver) {
        DrawnWalk drawn;
        float clock = 0;
        float accumulated = 0;
        for (int f = 0; f < 150; ++f) {
            accumulated += frame;
            while (accumulated >= dt) {
                accumulated -= dt;
                clock += dt;
                for (; drawn.delivered < reports && arrival(drawn.delivered) <= clock; ++drawn.delivered) {
                    deliver(drawn.delivered);
                    drawn.lastArrivalFrame = f;
                }
                step();
            }
            system->sendGlobalMessage(GameMessages::draw.name, DrawPayload{&target, {}, frame});
            drawn.x.push_back(walker.getDrawnPosition().x);
            drawn.animations.push_back(walker.getAnimationName());
        }
        return drawn;
    }

    std::unique_ptr<Drovel::EntitySystem> system;
    std::unique_ptr<Vesk::Engine> engine;
    Vesk::InputManager* input = nullptr;
    std::set<sf::Keyboard::Key> pressed;
    Chunk* chunk = nullptr;
    Recorder* recorder = nullptr;
    Man* player = nullptr;
    fs::path previousFolder;

    sf::TcpListener listener;
    sf::TcpSocket server;
    std::string received;
    std::unique_ptr<Network::Client> client;
};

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
