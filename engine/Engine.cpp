/*
 * Builds the engine's services, publishes them by type and keeps the process-wide pointer that
 * getSingleton returns. Construction also registers the engine's component and puts it on a fresh
 * entity, which the destructor removes again, so the entity system must outlive the engine.
 * Start-up then goes through initialize, which turns the command line or the environment into the
 * server list. After that, update and setMuted pass their values on to the music and sound
 * objects.
 */
#include "engine/Engine.hpp"

#include "engine/EngineComponent.hpp"
#include "engine/FileSystem.hpp"
#include "engine/InputManager.hpp"
#include "engine/MusicPlayer.hpp"
#include "engine/ServerAddress.hpp"
#include "engine/SoundEffects.hpp"
#include "generated/Version.hpp"
#include "runtime/EntitySystem.hpp"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace Vesk {

namespace {

Engine* singleton = nullptr;

} // namespace

Engine::Engine(Drovel::EntitySystem& entitySystem, unsigned maxHooks)
    : entitySystem(entitySystem), maxHooks(maxHooks), fileSystem(std::make_unique<FileSystem>()),
      inputManager(std::make_unique<InputManager>()), music(std::make_unique<MusicPlayer>()),
      sounds(std::make_unique<SoundEffects>()) {
    // Tested before the pointer is written: a refused second engine never runs its destructor, and
    // the first one stays registered.
    if (singleton)
        throw std::runtime_error("Engine: only one engine may exist in a process");
    singleton = this;
    addService<Drovel::EntitySystem>(&entitySystem);
    addService<FileSystem>(fileSystem.get());
    addService<InputManager>(inputManager.get());
    inputManager->setFocusSource([this] { return focus; });
    try {
        // A second engine over the same entity system (after the first was destroyed) finds the kind
        // already registered; its factory does not depend on which engine registered it.
        try {
            entitySystem.registerComponent(EngineComponent::componentName, [] {
                return static_cast<Drovel::Component*>(new EngineComponent());
            });
        } catch (const std::runtime_error&) {
        }
        // Created here, before anything else can make entities, so that the engine's entity takes the same
        // number on every client and the world's entities after it match too.
        entity = entitySystem.createEntity();
        entitySystem.addComponent(entity, EngineComponent::componentName);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the pointer is cleared here;
        // otherwise it would dangle and every later engine would be refused.
        singleton = nullptr;
        throw;
    }
}

Engine::~Engine() {
    try {
        // Entity 0 means none was made, and the validity test covers one that was already
        // destroyed through the entity system. An exception must not leave a destructor, so it is
        // only reported.
        if (entity != 0 && entitySystem.isValid(entity))
            entitySystem.destroyEntity(entity);
    } catch (const std::exception& error) {
        std::cerr << "Engine: could not remove its entity: " << error.what() << '\n';
    }
    if (singleton == this)
        singleton = nullptr;
}

Hook& Engine::addHook(const std::string& name, const std::string& description) {
    if (hooks.size() >= maxHooks)
        throw std::runtime_error("Engine::addHook - no room for hook \"" + name + "\": all " +
                                 std::to_string(maxHooks) + " are taken");
    // Each hook has its own allocation, so references handed out earlier survive when the vector
    // grows.
    hooks.push_back(std::make_unique<Hook>(*this, name, description));
    return *hooks.back();
}

bool Engine::initialize(int argc, char** argv, const std::function<void(CLI::App&)>& addOptions) {
    CLI::App app("Lumenfold: a small online adventure game",
                 argc > 0 && argv && argv[0] ? argv[0] : "lumenfold");
    std::string server;
    app.add_option("--server", server,
                   "Game server as HOST or HOST:PORT, or several separated by commas to join the first "
                   "that answers (default 127.0.0.1:42242; the environment variable LUMENFOLD_SERVER is "
                   "used when this is not given)");
    app.set_version_flag("--version", Lumenfold::versionBanner);
    if (addOptions)
        addOptions(app);
    try {
        // CLI11 reports help and version by throwing types derived from ParseError, so their
        // handlers must stand before the general one or they would end as errors.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        app.exit(help, std::cout, std::cerr);
        return false;
    } catch (const CLI::CallForVersion& version) {
        app.exit(version, std::cout, std::cerr);
        return false;
    } catch (const CLI::ParseError& error) {
        throw std::runtime_error(std::string("Command line: ") + error.what() + " (see --help)");
    }

    std::string source = "--server";
    // The option wins over the environment. With neither, or with an empty variable, the list the
    // engine already holds stays in force.
    if (app.count("--server") == 0) {
        const char* env = std::getenv("LUMENFOLD_SERVER");
        if (!env || !*env)
            return true;
        server = env;
        source = "LUMENFOLD_SERVER";
    }
    try {
        // The list is replaced only after the whole text has parsed, so a bad value leaves the
        // former servers in place. The rethrown message names whichever source supplied the text.
        servers = ServerAddress::parseList(server, defaultPort);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(source + ": " + error.what());
    }
    return true;
}

void Engine::update(float seconds) {
    music->update(seconds);
}

void Engine::setMuted(bool value) {
    muted = value;
    music->setMuted(value);
    sounds->setMuted(value);
}

Engine* Engine::getSingleton() {
    return singleton;
}

} // namespace Vesk
