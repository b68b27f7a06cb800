#include "app/Startup.hpp"

#include "actors/Woody.hpp"
#include "app/AssetFolder.hpp"
#include "app/GameClass.hpp"
#include "app/NamePrompt.hpp"
#include "app/Registration.hpp"
#include "app/SelfUpdate.hpp"
#include "app/Settings.hpp"
#include "engine/Clock.hpp"
#include "engine/Engine.hpp"
#include "engine/FileSystem.hpp"
#include "engine/MusicPlayer.hpp"
#include "engine/PictureCache.hpp"
#include "engine/Profiling.hpp"
#include "engine/ResourceManager.hpp"
#include "engine/ServerAddress.hpp"
#include "engine/SoundEffects.hpp"
#include "generated/Version.hpp"
#include "runtime/EntitySystem.hpp"
#include "world/AssetFiles.hpp"
#include "world/Chunk.hpp"

#include <CLI/CLI.hpp>
#include <boost/nowide/iostream.hpp>
#include <clocale>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

namespace LUM {

void loadSharedAssets() {
    ResourceManager::loadSpritesheet("Cactus", AssetFiles::cactus, 3, 6);
    ResourceManager::loadTexture("Man::Looks", AssetFiles::manLooks);
    ResourceManager::loadSpritesheet("Road::Path", AssetFiles::roadPath, 8, 4);
    ResourceManager::loadSpritesheet("Road::Square", AssetFiles::roadSquare, 8, 5);
    ResourceManager::loadSpritesheet("Tree", AssetFiles::tree, 8, 6);
    Woody::loadPictures();
    ResourceManager::loadSpritesheet("Snake::Horizontal", AssetFiles::snakeHorizontal, 3, 2);
    ResourceManager::loadSpritesheet("Snake::Vertical", AssetFiles::snakeVertical, 3, 2);

    ResourceManager::loadTexture("Cactus::Shadow", AssetFiles::cactusShadow);
    ResourceManager::loadTexture("Tree::Shadow", AssetFiles::treeShadow);
    ResourceManager::loadTexture("Action::Axe", AssetFiles::axe);
    ResourceManager::loadTexture("Map::Arrow", AssetFiles::minimapArrow);

    ResourceManager::loadMusic("Grassy", AssetFiles::grassMusic);
    ResourceManager::loadMusic("Sandy", AssetFiles::desertMusic);
}

namespace {

// Every picture that loading the shared assets and creating the world reads, so that they are decoded
// side by side while start-up goes on; what the HUD and the window icon read later is left to them. The
// characters are drawn from the packed atlas, so their own pictures are read only where it is missing.
void decodePicturesAhead() {
    Vesk::PictureCache::decodeAhead({AssetFiles::manAtlas,
                                     AssetFiles::map,
                                     AssetFiles::tree,
                                     AssetFiles::roadSquare,
                                     AssetFiles::roadPath,
                                     AssetFiles::grassSheet,
                                     AssetFiles::waterSheet,
                                     AssetFiles::desertSheet,
                                     AssetFiles::beachSheet,
                                     AssetFiles::grassWaterSheet,
                                     AssetFiles::grassShallowWaterSheet,
                                     AssetFiles::grassDesertSheet,
                                     AssetFiles::grassBeachSheet,
                                     AssetFiles::shoreSheet,
                                     AssetFiles::minimapMask,
                                     AssetFiles::cactus,
                                     AssetFiles::snakeHorizontal,
                                     AssetFiles::snakeVertical,
                                     AssetFiles::cactusShadow,
                                     AssetFiles::treeShadow,
                                     AssetFiles::axe,
                                     AssetFiles::minimapArrow});
}

} // namespace

void createWorld(Drovel::EntitySystem& entitySystem) {
    Vesk::Profiling::Block creating("Creating Components");

    const Drovel::EntityId world = entitySystem.createEntity();
    {
        Vesk::Profiling::Block loading("Loading world");
        auto* chunk = static_cast<Chunk*>(entitySystem.createComponent("LUM.Game.Chunk"));
        entitySystem.addComponent(world, chunk);
        chunk->load(AssetFiles::map);
    }
    {
        Vesk::Profiling::Block man("Creating Man");
        entitySystem.instantiateTemplate("LUM.Man");
    }

    // The world plants from a sequence of its own, the same on every client;
    // the rest of the game's chances differ from run to run.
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

void returnFreedMemory() {
#if defined(__GLIBC__)
    // The pictures decoded for start-up are gone, but the allocator keeps most of their pages.
    malloc_trim(0);
#endif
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

GameClass* createCore(Drovel::EntitySystem& entitySystem) {
    auto* core = static_cast<GameClass*>(entitySystem.createComponent(GameClass::componentName));
    const Drovel::EntityId coreEntity = entitySystem.createEntity();
    entitySystem.addComponent(coreEntity, core);
    return core;
}

namespace {

// What the command line adds to the engine's own options.
struct Options {
    int fps = 60;
    std::string name;
    bool serverGiven = false;
};

void addOptions(CLI::App& cli, Options& options) {
    cli.add_option("--fps", options.fps,
                   "Frames per second at most (0: no limit; default 60, or the settings file's)")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--name", options.name, "Play under this name without being asked for one")
        ->check([](const std::string& name) { return isPlayerName(name) ? "" : "a name is one word"; });
    cli.parse_complete_callback([&cli, &options] { options.serverGiven = cli.count("--server") > 0; });
}

// A server named in the settings comes after --server and LUMENFOLD_SERVER.
void useRememberedServer(Vesk::Engine& engine, const Settings& settings, const Options& options) {
    const char* variable = std::getenv("LUMENFOLD_SERVER");
    if (options.serverGiven || (variable && *variable) || settings.server.empty())
        return;
    engine.setServers(Vesk::ServerAddress::parseList(settings.server, Vesk::Engine::defaultPort));
}

// The assets are loaded from the working folder, so the game moves into the
// first folder that holds them.
void enterAssetFolder() {
    const char* data = std::getenv("LUMENFOLD_DATA");
    const auto folders =
        AssetFolder::candidates(std::filesystem::current_path(), data ? data : "", AssetFolder::program());
    std::filesystem::current_path(AssetFolder::find(folders, AssetFiles::map));
}

// The volumes go to the engine's music and sound effects. Each call is made
// once the engine offers it, so this compiles on either side of the sound
// services' arrival.
void applyVolumes(Vesk::Engine& engine, const Settings& settings) {
    engine.getMusic().setVolumeScale(static_cast<float>(settings.musicVolume) / 100.0f);
    engine.getSounds().setVolume(static_cast<float>(settings.effectsVolume) / 100.0f);
}

// The name: --name, else the console prompt (which offers the remembered
// one). A name the player gave that differs from the remembered one is saved.
std::string playerName(const Options& options, const Settings& settings,
                       const std::filesystem::path& settingsFile) {
    const GivenName given = options.name.empty()
                                ? askUserName(boost::nowide::cin, boost::nowide::cout, settings.name)
                                : GivenName{options.name, true};
    if (given.fromPlayer && given.name != settings.name && !settingsFile.empty()) {
        Settings changed = settings;
        changed.name = given.name;
        (void)saveSettings(settingsFile, changed, std::cerr);
    }
    return given.name;
}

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

void addMusic(Drovel::EntitySystem& entitySystem) {
    {
        Vesk::Profiling::Block block("Adding Music #1");
        entitySystem.sendGlobalMessage("Vesk.Music.Add", std::string(AssetFiles::grassMusic));
    }
    {
        Vesk::Profiling::Block block("Adding Music #2");
        entitySystem.sendGlobalMessage("Vesk.Music.Add", std::string(AssetFiles::desertMusic));
    }
}

// The sound effects decode while the pictures load and the world is built; adding them then takes only
// the making of their buffers.
void decodeSoundsAhead(Vesk::Engine& engine) {
    engine.getSounds().decodeAhead({AssetFiles::soundEffects.begin(), AssetFiles::soundEffects.end()});
}

void addSoundEffects(Vesk::Engine& engine) {
    Vesk::Profiling::Block block("Adding Sound Effects");
    for (const char* effect : AssetFiles::soundEffects)
        engine.getSounds().add(effect);
}

// Without a graphics card Mesa's software renderer starts a thread per core and wakes every one of
// them each frame; for a 800 x 600 picture that costs more than it saves (0.8 of a core standing
// still against 0.5 on the drawing thread alone) and heats a laptop for nothing, and with two games
// on a busy machine one now and then froze for good inside its buffer swap. A crowd of 200 in view
// does draw faster on threads (60 frames a second on 4 against 25 on one), so a player who sets the
// variable keeps their own value. Hardware drivers ignore it.
void drawOnOneThreadWhenSoftware() {
    ::setenv("LP_NUM_THREADS", "0", 0);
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
    drawOnOneThreadWhenSoftware();
    Vesk::Profiling::reset();

    const std::filesystem::path settingsFile = settingsPath();
    const Settings settings = settingsFile.empty() ? Settings{} : loadSettings(settingsFile, std::cerr);

    Drovel::EntitySystem entitySystem(false);
    Vesk::Engine engine(entitySystem, 255);
    engine.addHook("Components", "LUM Components").call(registerComponents);
    Options options;
    options.fps = settings.fps;
    if (!engine.initialize(argc, argv, [&options](CLI::App& cli) { addOptions(cli, options); }))
        return 0; // --help or --version was answered
    useRememberedServer(engine, settings, options);

    GameClass* core = nullptr;
    {
        Vesk::Profiling::Block init("Init");
        enterAssetFolder();
        applyUpdates(engine);
        requireDisplay();
        decodePicturesAhead();
        decodeSoundsAhead(engine);
        loadSharedAssets();
        core = createCore(entitySystem);
        createWorld(entitySystem);
        Vesk::PictureCache::clear();
        returnFreedMemory();
        addMusic(entitySystem);
        addSoundEffects(engine);
        applyVolumes(engine, settings);
    }
    Vesk::Profiling::print();
    Vesk::Profiling::clear();

    engine.storeRT(core->getWindow());
    core->setFrameLimit(options.fps);
    core->setBindOverrides(settings.binds);
    greet();

    const std::string name = playerName(options, settings, settingsFile);
    return core->run(sf::String::fromUtf8(name.begin(), name.end()));
    // The engine goes first, then the entity system with every component (the
    // core's window among them); the asset stores are released at exit.
}

} // namespace LUM
