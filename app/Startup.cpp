#include "app/Startup.hpp"

#include "app/GameClass.hpp"
#include "app/Registration.hpp"
#include "app/SelfUpdate.hpp"
#include "engine/Clock.hpp"
#include "engine/Engine.hpp"
#include "engine/FileSystem.hpp"
#include "engine/Profiling.hpp"
#include "engine/ResourceManager.hpp"
#include "generated/Version.hpp"
#include "runtime/EntitySystem.hpp"
#include "world/Chunk.hpp"

#include <CLI/CLI.hpp>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <stdexcept>
#include <string>

namespace LUM {

void loadSharedAssets() {
    ResourceManager::loadSpritesheet("Cactus", "LUMCactus.png", 3, 6);
    ResourceManager::loadSpritesheet("Man::Hair", "LUMHair.png", 5, 1);
    ResourceManager::loadSpritesheet("Road::Path", "LUMPath.png", 8, 4);
    ResourceManager::loadSpritesheet("Road::Square", "LUMTorg.png", 8, 5);
    ResourceManager::loadSpritesheet("Tree", "tree.png", 8, 6);
    ResourceManager::loadSpritesheet("Snake::Horizontal", "Snake1.png", 3, 2);
    ResourceManager::loadSpritesheet("Snake::Vertical", "Snake2.png", 3, 2);

    ResourceManager::loadTexture("Cactus::Shadow", "CactiColl.png");
    ResourceManager::loadTexture("Man::Shadow", "LUMmancoll.png");
    ResourceManager::loadTexture("Tree::Shadow", "Treecoll.png");
    ResourceManager::loadTexture("Action::Axe", "axe.png");
    ResourceManager::loadTexture("Map::Arrow", "arrowSilver_right.png");

    ResourceManager::loadMusic("Grassy", "I Am The Adventuror.ogg");
    ResourceManager::loadMusic("Sandy", "DSRT.ogg");
}

void createWorld(Drovel::EntitySystem& entitySystem) {
    Vesk::Profiling::Block creating("Creating Components");

    const Drovel::EntityId world = entitySystem.createEntity();
    {
        Vesk::Profiling::Block loading("Loading world");
        auto* chunk = static_cast<Chunk*>(entitySystem.createComponent("LUM.Game.Chunk"));
        entitySystem.addComponent(world, chunk);
        chunk->load("Example Chunk.png");
    }
    {
        Vesk::Profiling::Block man("Creating Man");
        entitySystem.instantiateTemplate("LUM.Man");
    }

    // Seeded only now: the world above was planted from the unseeded
    // sequence, so every client has the same trees with the same numbers.
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    {
        Vesk::Profiling::Block snakes("Creating snakes");
        for (int i = 0; i < snakeCount; ++i)
            entitySystem.instantiateTemplate("LUM.Snake");
    }

    const Drovel::EntityId roads = entitySystem.createEntity();
    entitySystem.addComponent(roads, "LUM.Game.RoadManager");
    entitySystem.finalizeEntity(roads);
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

namespace {

// What the command line adds to the engine's own options.
struct Options {
    int fps = 60;
};

// Files delivered as "<name>.new" replace their originals before anything is loaded.
void applyUpdates(Vesk::Engine& engine) {
    if (auto* files = engine.getService<Vesk::FileSystem>())
        applyPendingUpdates(files->scanDirectory(".", "*.new", false));
}

void requireDisplay() {
#if defined(__linux__) || defined(__FreeBSD__)
    // Without a display the graphics library aborts the process while loading
    // the first texture; say what is wrong instead.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        throw std::runtime_error(
            "Lumenfold needs a graphical desktop: the DISPLAY environment variable is not set");
#endif
}

GameClass* createCore(Drovel::EntitySystem& entitySystem) {
    auto* core = static_cast<GameClass*>(entitySystem.createComponent(GameClass::componentName));
    const Drovel::EntityId coreEntity = entitySystem.createEntity();
    entitySystem.addComponent(coreEntity, core);
    return core;
}

void addMusic(Drovel::EntitySystem& entitySystem) {
    {
        Vesk::Profiling::Block block("Adding Music #1");
        entitySystem.sendGlobalMessage("Vesk.Music.Add", std::string("I Am The Adventuror.ogg"));
    }
    {
        Vesk::Profiling::Block block("Adding Music #2");
        entitySystem.sendGlobalMessage("Vesk.Music.Add", std::string("DSRT.ogg"));
    }
}

void greet() {
    std::cout << "\n\n"
              << Lumenfold::versionBanner << " is now running on " << platformName() << ".\n"
              << "And right now the time is " << Vesk::Time::ClockImpl::now() << "\nHave fun!\n"
              << std::flush;
}

} // namespace

int runGame(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    Vesk::Profiling::reset();

    Drovel::EntitySystem entitySystem(false);
    Vesk::Engine engine(entitySystem, 255);
    engine.addHook("Components", "LUM Components").call(registerComponents);
    Options options;
    const bool proceed = engine.initialize(argc, argv, [&options](CLI::App& cli) {
        cli.add_option("--fps", options.fps, "Frames per second at most (0: no limit; default 60)")
            ->check(CLI::NonNegativeNumber);
    });
    if (!proceed)
        return 0; // --help or --version was answered

    GameClass* core = nullptr;
    {
        Vesk::Profiling::Block init("Init");
        applyUpdates(engine);
        requireDisplay();
        loadSharedAssets();
        core = createCore(entitySystem);
        createWorld(entitySystem);
        addMusic(entitySystem);
    }
    Vesk::Profiling::print();
    Vesk::Profiling::clear();

    engine.storeRT(core->getWindow());
    core->setFrameLimit(options.fps);
    greet();

    return core->run();
    // The engine goes first, then the entity system with every component (the
    // core's window among them); the asset stores are released at exit.
}

} // namespace LUM
