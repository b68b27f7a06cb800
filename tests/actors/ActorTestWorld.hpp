#pragma once
// A live entity system for the actor tests: the kinds and templates the actors need, a stand-in for the
// local player that answers "LUM.Game.Man.GetPosition", the frame messages, and plain pictures of the
// right sizes in the resource manager so that drawing runs for real.

#include "actors/Cactus.hpp"
#include "actors/ClickMessage.hpp"
#include "actors/RoadManager.hpp"
#include "actors/Snake.hpp"
#include "actors/Tree.hpp"
#include "actors/Woody.hpp"
#include "engine/ResourceManager.hpp"
#include "engine/Vector2.hpp"
#include "runtime/Component.hpp"
#include "runtime/EntitySystem.hpp"
#include "runtime/Message.hpp"
#include "world/Chunk.hpp"
#include "world/DrawMessages.hpp"
#include "world/Physical.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/View.hpp>
#include <SFML/Window/Context.hpp>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace LUM::Testing {

// Answers where the local player stands, as the local Man does.
class PlayerStandIn final : public Drovel::Component {
public:
    static constexpr const char* componentName = "Test.Player";
    PlayerStandIn() : Drovel::Component(componentName) {}
    void onAttached() override {
        requestMessage("LUM.Game.Man.GetPosition", [this](Drovel::Message& m) { m.handle(position); });
    }
    Vesk::Math::Vector2 position;
};

// Snakes have a colour of their own, so that their pixels can be told apart.
inline const sf::Color snakeColour(200, 40, 40);

// Writes one flat picture per asset into a private folder and loads each once per process.
inline void loadTestResources() {
    static const bool loaded = [] {
        // Kept for the whole run: once the last graphics resource is gone the driver is unloaded, and the
        // leak check that runs after that can no longer tell the driver's own allocations from ours.
        static const sf::Context* const keepDriverLoaded = new sf::Context();
        (void)keepDriverLoaded;
        const auto dir =
            std::filesystem::temp_directory_path() / ("lumenfold-actors-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        const auto picture = [&](const std::string& file, unsigned width, unsigned height,
                                 sf::Color colour = sf::Color(120, 90, 60)) {
            sf::Image image;
            image.create(width, height, colour);
            const std::string path = (dir / file).string();
            image.saveToFile(path);
            return path;
        };
        ResourceManager::loadSpritesheet("Cactus", picture("LUMCactus.png", 90, 180), 3, 6);
        ResourceManager::loadSpritesheet("Road::Path", picture("LUMPath.png", 720, 360), 8, 4);
        ResourceManager::loadSpritesheet("Road::Square", picture("LUMTorg.png", 720, 450), 8, 5);
        ResourceManager::loadSpritesheet("Tree", picture("tree.png", 720, 540), 8, 6);
        ResourceManager::loadSpritesheet("Snake::Horizontal", picture("Snake1.png", 240, 80, snakeColour), 3,
                                         2);
        ResourceManager::loadSpritesheet("Snake::Vertical", picture("Snake2.png", 120, 160, snakeColour), 3,
                                         2);
        ResourceManager::loadTexture("Cactus::Shadow", picture("CactiColl.png", 60, 30));
        ResourceManager::loadTexture("Tree::Shadow", picture("Treecoll.png", 240, 112));
        ResourceManager::loadTexture("Action::Axe", picture("axe.png", 32, 32));
        std::filesystem::remove_all(dir);
        return true;
    }();
    (void)loaded;
}

template <class T> Drovel::Component* make() {
    return new T();
}

class ActorTestWorld {
public:
    static constexpr float step = 1.0f / 33.0f;

    ActorTestWorld() {
        loadTestResources();
        es.registerComponent(PlayerStandIn::componentName, make<PlayerStandIn>);
        es.registerComponent(Tree::registeredName, make<Tree>);
        es.registerComponent(Woody::registeredName, make<Woody>);
        es.registerComponent(Cactus::registeredName, make<Cactus>);
        es.registerComponent(Snake::registeredName, make<Snake>);
        es.registerComponent(RoadManager::registeredName, make<RoadManager>);
        es.registerComponent("LUM.Physical", make<Physical>);
        es.registerComponent(Chunk::registeredName, make<Chunk>);
        es.registerTemplate("LUM.Tree", {Tree::registeredName, "LUM.Physical"});
        es.registerTemplate("LUM.Woody", {Woody::registeredName, "LUM.Physical"});
        es.registerTemplate("LUM.Cactus", {Cactus::registeredName, "LUM.Physical"});
        es.registerTemplate("LUM.Snake", {Snake::registeredName, "LUM.Physical"});
        target.create(128, 128);
    }

    // A world entity whose chunk is loaded from a map picture of the given biome rows (one character per
    // tile: F forest, G grass, s shallow water, d deep water, D desert, B beach).
    Chunk& addChunk(const std::vector<std::string>& rows) {
        static const std::map<char, unsigned> biomes{{'F', Chunk::Forest},  {'G', Chunk::Grass},
                                                     {'s', Chunk::ShWater}, {'d', Chunk::DeWater},
                                                     {'D', Chunk::Desert},  {'B', Chunk::Beach}};
        // The biome colours are class-wide tables that the first chunk constructed fills in.
        const Drovel::EntityId entity = es.createEntity();
        auto* chunk = static_cast<Chunk*>(es.createComponent(Chunk::registeredName));
        es.addComponent(entity, chunk);
        sf::Image map;
        map.create(static_cast<unsigned>(rows.at(0).size()), static_cast<unsigned>(rows.size()));
        for (unsigned y = 0; y < rows.size(); ++y) {
            for (unsigned x = 0; x < rows[y].size(); ++x) {
                map.setPixel(x, y, Chunk::getBiomeColor(biomes.at(rows[y][x])));
            }
        }
        const auto path = std::filesystem::temp_directory_path() /
                          ("lumenfold-actors-map-" + std::to_string(getpid()) + ".png");
        map.saveToFile(path.string());
        chunk->load(path.string());
        std::filesystem::remove(path);
        return *chunk;
    }

    PlayerStandIn& addPlayer(Vesk::Math::Vector2 at) {
        const Drovel::EntityId entity = es.createEntity();
        auto* player = static_cast<PlayerStandIn*>(es.createComponent(PlayerStandIn::componentName));
        es.addComponent(entity, player);
        player->position = at;
        return *player;
    }

    // The component of kind T on a fresh entity made from `templateName`, placed with "SetPosition".
    template <class T> T& plant(const std::string& templateName, Vesk::Math::Vector2 at) {
        const Drovel::EntityId entity = es.instantiateTemplate(templateName);
        es.sendLocalMessage(entity, "SetPosition", Vesk::Math::Vector3(at.x, at.y, 0));
        return only<T>(entity);
    }

    template <class T> T& only(Drovel::EntityId entity) {
        return *dynamic_cast<T*>(es.getEntityComponents(entity, T::registeredName).at(0));
    }

    void update(float seconds = step) { es.sendGlobalMessage("LUM.Game.Update", seconds); }

    void draw(const sf::FloatRect& visible) {
        es.sendGlobalMessage(GameMessages::draw.name, DrawPayload{&target, visible, step});
    }

    // Draws one frame of `visible` onto the whole target and counts the pixels anything painted, or
    // only those of one colour.
    unsigned drawnPixels(const sf::FloatRect& visible, std::optional<sf::Color> only = std::nullopt) {
        target.setView(sf::View(visible));
        target.clear(sf::Color::Black);
        draw(visible);
        target.display();
        const sf::Image image = target.getTexture().copyToImage();
        unsigned painted = 0;
        for (unsigned y = 0; y < image.getSize().y; ++y) {
            for (unsigned x = 0; x < image.getSize().x; ++x) {
                const sf::Color c = image.getPixel(x, y);
                painted += (only ? c == *only : (c.r | c.g | c.b) != 0) ? 1 : 0;
            }
        }
        return painted;
    }

    // True when some component took the click.
    bool click(sf::Vector2f at, bool right) {
        Drovel::Message message(Drovel::MessageType::Plain, nullptr, ClickPayload{at, right});
        es.sendGlobalMessage(es.getId(Drovel::RequestType::MessageName, GameMessages::click.name), message);
        return message.handled;
    }

    // The number of live entities carrying a component of that name.
    unsigned countWith(const std::string& componentName) {
        unsigned count = 0;
        for (Drovel::EntityId entity = 1; entity < 100000; ++entity) {
            if (es.isValid(entity) && !es.getEntityComponents(entity, componentName).empty()) {
                ++count;
            }
        }
        return count;
    }

    Drovel::EntitySystem es;
    sf::RenderTexture target;
};

} // namespace LUM::Testing
