#include "app/Startup.hpp"

#include "app/GameClass.hpp"
#include "app/Registration.hpp"
#include "engine/ResourceManager.hpp"
#include "app/SelfUpdate.hpp"
#include "engine/Clock.hpp"
#include "engine/Engine.hpp"
#include "engine/FileSystem.hpp"
#include "engine/Profiling.hpp"
#include "engine/SoundEffects.hpp"
#include "runtime/EntitySystem.hpp"
#include "world/AssetFiles.hpp"
#include "world/Chunk.hpp"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <stdexcept>
#include <string>

namespace LUM {
namespace {

constexpr int snakeCount = 24;

} // namespace

void loadSharedAssets() {
    ResourceManager::loadSpritesheet("Cactus", AssetFiles::cactus, 3, 6);
    ResourceManager::loadSpritesheet("Man::Hair", AssetFiles::manHair, 5, 1);
    ResourceManager::loadSpritesheet("Road::Path", AssetFiles::roadPath, 8, 4);
    ResourceManager::loadSpritesheet("Road::Square", AssetFiles::roadSquare, 8, 5);
    ResourceManager::loadSpritesheet("Tree", AssetFiles::tree, 8, 6);
    ResourceManager::loadSpritesheet("Snake::Horizontal", AssetFiles::snakeHorizontal, 3, 2);
    ResourceManager::loadSpritesheet("Snake::Vertical", AssetFiles::snakeVertical, 3, 2);

    ResourceManager::loadTexture("Cactus::Shadow", AssetFiles::cactusShadow);
    ResourceManager::loadTexture("Man::Shadow", AssetFiles::manShadow);
    ResourceManager::loadTexture("Tree::Shadow", AssetFiles::treeShadow);
    ResourceManager::loadTexture("Action::Axe", AssetFiles::axe);
    ResourceManager::loadTexture("Map::Arrow", AssetFiles::minimapArrow);

    ResourceManager::loadMusic("Grassy", AssetFiles::grassMusic);
    ResourceManager::loadMusic("Sandy", AssetFiles::desertMusic);
}

const char* platformName() {
#if defined(__linux__)
    return "Linux";
#elif defined(__APPLE__)
    return "macOS";
#elif defined(_WIN32)
    return "Windows";
#elif defined(__FreeBSD__)
    return "FreeBSD";
#else
    return "an unknown system";
#endif
}

int runGame(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    Vesk::Profiling::reset();
    const auto initSection = Vesk::Profiling::getId("Init");
    Vesk::Profiling::start(initSection);

    Drovel::EntitySystem entitySystem(false);
    Vesk::Engine engine(entitySystem, 255);
    engine.addHook("Components", "LUM Components").call(registerComponents);
    if (!engine.initialize(argc, argv))
        return 0; // --help or --version was answered

    // The packets' checksum, the standard CRC-32 (polynomial 0xEDB88320), is
    // fixed inside the packet code, so there is no polynomial to select here.

    if (auto* files = engine.getService<Vesk::FileSystem>())
        applyPendingUpdates(files->scanDirectory(".", "*.new", false));

#if defined(__linux__) || defined(__FreeBSD__)
    // Without a display the graphics library aborts the process while loading
    // the first texture; say what is wrong instead.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        throw std::runtime_error(
            "Lumenfold needs a graphical desktop: the DISPLAY environment variable is not set");
#endif
    loadSharedAssets();

    auto* core = static_cast<GameClass*>(entitySystem.createComponent(GameClass::componentName));
    const Drovel::EntityId coreEntity = entitySystem.createEntity();
    entitySystem.addComponent(coreEntity, core);

    {
        Vesk::Profiling::Block creating("Creating Components");

        const Drovel::EntityId world = entitySystem.createEntity();
        Vesk::Profiling::start("Loading world");
        auto* chunk = static_cast<Chunk*>(entitySystem.createComponent("LUM.Game.Chunk"));
        entitySystem.addComponent(world, chunk);
        chunk->load(AssetFiles::map);
        Vesk::Profiling::end("Loading world");

        const auto manSection = Vesk::Profiling::getId("Creating Man");
        Vesk::Profiling::start(manSection);
        entitySystem.instantiateTemplate("LUM.Man");
        Vesk::Profiling::end(manSection);

        // Seeded only now: the world above was planted from the unseeded
        // sequence, so every client has the same trees with the same numbers.
        std::srand(static_cast<unsigned>(std::time(nullptr)));

        Vesk::Profiling::start("Creating snakes");
        for (int i = 0; i < snakeCount; ++i)
            entitySystem.instantiateTemplate("LUM.Snake");
        Vesk::Profiling::end("Creating snakes");

        const Drovel::EntityId roads = entitySystem.createEntity();
        entitySystem.addComponent(roads, "LUM.Game.RoadManager");
        entitySystem.finalizeEntity(roads);
    }

    const auto music1 = Vesk::Profiling::getId("Adding Music #1");
    Vesk::Profiling::start(music1);
    entitySystem.sendGlobalMessage("Vesk.Music.Add", std::string(AssetFiles::grassMusic));
    Vesk::Profiling::end(music1);
    const auto music2 = Vesk::Profiling::getId("Adding Music #2");
    Vesk::Profiling::start(music2);
    entitySystem.sendGlobalMessage("Vesk.Music.Add", std::string(AssetFiles::desertMusic));
    Vesk::Profiling::end(music2);
    for (const char* effect : AssetFiles::soundEffects)
        engine.getSounds().add(effect);

    Vesk::Profiling::end("Init");
    Vesk::Profiling::print();
    Vesk::Profiling::clear();

    engine.storeRT(core->getWindow());

    std::cout << "\n\nLumenfold v0.1.3 \"Quillon\" is now running on " << platformName() << ".\n"
              << "And right now the time is " << Vesk::Time::ClockImpl::now() << "\nHave fun!\n"
              << std::flush;

    return core->run();
    // The engine goes first, then the entity system with every component (the
    // core's window among them); the asset stores are released at exit.
}

} // namespace LUM
