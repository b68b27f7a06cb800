#pragma once
// The player character in a small real world, shared by the character's test programs: an entity
// system with the engine, a chunk loaded from a 5 x 2 map, the "LUM.Man" template, input binds read
// from an injected keyboard and a network client connected to a loopback listener that stands in for
// the server. Needs a display (the animation and the sheets are textures). Each test program
// includes it once, so its helpers stay local to that program.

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

// The pictures and the animation file a Man loads, written once per process.
const fs::path& assetFolder() {
    static const fs::path folder = [] {
        fs::path dir = fs::temp_directory_path() / ("man-test-" + std::to_string(::getpid()));
        fs::create_directories(dir);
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

} // namespace
} // namespace LUM
