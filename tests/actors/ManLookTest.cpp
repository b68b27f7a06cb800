// Characters drawn with the generated pictures: players' names give them looks of their own, the same
// look on every client, and a character told to chop swings its axe until told to stop.

#include "actors/ManLook.hpp"

#include "actors/Man.hpp"
#include "engine/Engine.hpp"
#include "engine/InputManager.hpp"
#include "engine/ResourceManager.hpp"
#include "runtime/EntitySystem.hpp"
#include "world/AssetFiles.hpp"
#include "world/Physical.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <boost/any.hpp>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace LUM {
namespace {

namespace fs = std::filesystem;

constexpr const char* binds = R"({
  "Binds": ["Up", "Down", "Left", "Right", "Run", "Jump"],
  "Primary": [{"Input": "Up", "Key": {"Key": "W"}}], "Secondary": []})";

// One client's world: its own entity system and engine, the local player first. One at a time, as
// a process has one engine.
class Client {
public:
    Client() {
        Man::resetSharedState();
        system = std::make_unique<Drovel::EntitySystem>();
        engine = std::make_unique<Vesk::Engine>(*system, 255);
        engine->getService<Vesk::InputManager>()->parseBinds(binds);
        engine->getService<Vesk::InputManager>()->setKeySource([](sf::Keyboard::Key) { return false; });
        system->registerComponent("LUM.Game.Man", [] { return new Man(); });
        system->registerComponent("LUM.Physical", [] { return new Physical(); });
        system->registerTemplate("LUM.Man", {"LUM.Game.Man", "LUM.Physical"});
        local = join(0, "Local Player");
    }
    ~Client() {
        engine.reset();
        system.reset();
        Man::resetSharedState();
    }

    Man* join(unsigned number, const sf::String& name) {
        const Drovel::EntityId entity = system->instantiateTemplate("LUM.Man");
        system->sendLocalMessage(entity, "Man.SetName", std::tuple<unsigned int, sf::String>(number, name));
        return static_cast<Man*>(system->getEntityComponents(entity, "LUM.Game.Man").front());
    }

    void step(int times) {
        for (int i = 0; i < times; ++i) {
            system->sendGlobalMessage("LUM.Game.Update", 1.0f / 33.0f);
        }
    }

    // The character alone, standing still at (100, 280) of a grey picture.
    sf::Image picture(Man* man) {
        sf::RenderTexture& target = canvas();
        man->getPhysical()->setPosition({100, 280, 0});
        man->getPhysical()->setSpeed({0, 0, 0});
        target.clear(sf::Color(90, 90, 90));
        man->draw(target);
        target.display();
        return target.getTexture().copyToImage();
    }

    std::unique_ptr<Drovel::EntitySystem> system;
    std::unique_ptr<Vesk::Engine> engine;
    Man* local = nullptr;

private:
    // One picture for every client: each picture made and dropped would load and unload the graphics
    // driver, whose leftovers the leak checker cannot name.
    static sf::RenderTexture& canvas() {
        static auto* target = new sf::RenderTexture();
        if (target->getSize().x == 0) {
            EXPECT_TRUE(target->create(200, 300));
        }
        return *target;
    }
};

// The picture's bytes, to compare pictures whole.
std::string pixelsOf(const sf::Image& image) {
    const auto* p = reinterpret_cast<const char*>(image.getPixelsPtr());
    return {p, p + static_cast<std::size_t>(image.getSize().x) * image.getSize().y * 4};
}

class ManLookTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* assets = std::getenv("LUMENFOLD_ASSET_DIR");
        if (!std::getenv("DISPLAY") || !assets || !fs::exists(fs::path(assets) / AssetFiles::manClothes)) {
            GTEST_SKIP() << "needs a display and the generated pictures";
        }
        previous = fs::current_path();
        fs::current_path(assets);
        ManLook::resetPalette();
        ResourceManager::loadTexture("Man::Looks", AssetFiles::manLooks);
    }
    void TearDown() override {
        ManLook::resetPalette();
        if (!previous.empty()) {
            fs::current_path(previous);
        }
    }
    fs::path previous;
};

TEST_F(ManLookTest, TwentyNamesShowAtLeastFifteenLooksAndANameLooksAlikeOnTwoClients) {
    const char* names[] = {"Ann", "Bob",  "Cleo", "Dan",  "Eve",  "Finn", "Gus",  "Hana", "Ivo",  "Jo",
                           "Kai", "Lena", "Milo", "Nora", "Otto", "Pia",  "Quin", "Rosa", "Sven", "Tove"};
    std::set<std::string> looks;
    std::string annHere;
    {
        Client here;
        for (unsigned i = 0; i < std::size(names); ++i) {
            const sf::Image drawn = here.picture(here.join(i + 1, names[i]));
            looks.insert(pixelsOf(drawn));
            if (i == 0) {
                annHere = pixelsOf(drawn);
            }
        }
    }
    EXPECT_GE(looks.size(), 15u);

    // On another client Ann is someone else's player, under another number; and as the local
    // player of her own client she wears the same.
    {
        Client there;
        EXPECT_EQ(pixelsOf(there.picture(there.join(7, "Ann"))), annHere);
    }
    Client hers;
    hers.system->sendLocalMessage(hers.local->owner, "Man.SetName",
                                  std::tuple<unsigned int, sf::String>(0, sf::String("Ann")));
    EXPECT_EQ(pixelsOf(hers.picture(hers.local)), annHere);
}

TEST_F(ManLookTest, AnotherPlayerToldToChopSwingsAtTheTreeUntilToldToStop) {
    Client client;
    Man* bob = client.join(3, "Bob");
    const auto standing = pixelsOf(client.picture(bob));
    // The tree stands to his right.
    client.system->sendLocalMessage(bob->owner, "LUM.Man.Chop", Vesk::Math::Vector3(400, 280, 0));
    std::set<std::string> swing;
    for (int i = 0; i < 8; ++i) {
        client.step(3);
        EXPECT_EQ(bob->getAnimationName(), "ChopRight");
        swing.insert(pixelsOf(client.picture(bob)));
    }
    EXPECT_GE(swing.size(), 4u) << "the axe goes up and down";
    EXPECT_EQ(swing.count(standing), 0u);

    client.system->sendLocalMessage(bob->owner, "LUM.Man.ChopEnd", boost::any());
    client.step(2);
    EXPECT_EQ(bob->getAnimationName(), "Idle");
}

} // namespace
} // namespace LUM
