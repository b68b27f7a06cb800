#pragma once
// The one engine object of a process: a service table keyed by type, start-up hooks, the server address
// from the command line, the window's focus flag, the render target, the music that the engine's own
// component plays on "Vesk.Music.Add" and "Vesk.Music.Play" (and the question "Vesk.Get.Engine"), and the
// sound effects.
// Construction creates the engine's entity at once, so it takes the same entity number on every client,
// before the world plants its trees.

#include "engine/Hook.hpp"
#include "engine/ServerAddress.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace sf {
class RenderTarget;
}

namespace Drovel {
class EntitySystem;
}

namespace CLI {
class App;
}

namespace Vesk {

class FileSystem;
class InputManager;
class MusicPlayer;
class SoundEffects;

class Engine final {
public:
    static constexpr unsigned short defaultPort = 42242;

    // Throws std::runtime_error when another engine already exists in the process.
    Engine(Drovel::EntitySystem& entitySystem, unsigned maxHooks);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The returned hook lives as long as the engine. Throws std::runtime_error past maxHooks.
    Hook& addHook(const std::string& name, const std::string& description);

    // Parses --server HOST[:PORT], --help and --version; without --server the environment variable
    // LUMENFOLD_SERVER is read, else 127.0.0.1:42242. Returns false when help or version was printed and
    // the program should exit with status 0. Throws std::runtime_error naming a bad value. `addOptions`
    // lets the game add options of its own before the line is parsed.
    bool initialize(int argc, char** argv, const std::function<void(CLI::App&)>& addOptions = {});

    // The first server to try.
    [[nodiscard]] const std::string& getServerHost() const { return servers.front().host; }
    [[nodiscard]] unsigned short getServerPort() const { return servers.front().port; }
    // Every server to try, in order (one unless a list was given).
    [[nodiscard]] const std::vector<ServerAddress>& getServers() const { return servers; }
    // For a server the game remembered, when neither --server nor LUMENFOLD_SERVER named one.
    void setServer(const std::string& host, unsigned short port) { servers = {ServerAddress{host, port}}; }
    // The same for a list; an empty one changes nothing.
    void setServers(std::vector<ServerAddress> list) {
        if (!list.empty())
            servers = std::move(list);
    }

    // Null when no object of that type is registered.
    template <class T> [[nodiscard]] T* getService() const {
        const auto it = services.find(std::type_index(typeid(T)));
        return it == services.end() ? nullptr : static_cast<T*>(it->second);
    }
    // An entry already present for T is kept; the table never owns what it points to.
    template <class T> void addService(T* service) {
        services.emplace(std::type_index(typeid(T)), static_cast<void*>(service));
    }
    template <class T> void removeService() { services.erase(std::type_index(typeid(T))); }

    void storeRT(sf::RenderTarget* target) { renderTarget = target; }
    [[nodiscard]] sf::RenderTarget* getRT() const { return renderTarget; }

    // Advances the engine's own timed work (music fades) by the given seconds.
    void update(float seconds);

    [[nodiscard]] static Engine* getSingleton();

    [[nodiscard]] Drovel::EntitySystem& getEntitySystem() const { return entitySystem; }
    [[nodiscard]] MusicPlayer& getMusic() const { return *music; }
    [[nodiscard]] SoundEffects& getSounds() const { return *sounds; }
    // Mutes (or unmutes) the music and the sound effects together.
    void setMuted(bool value);
    [[nodiscard]] bool isMuted() const { return muted; }

    // Written by the frame loop on focus changes; input binds read 0 while it is false. It starts true, so
    // a window manager that never reports focus does not leave the player without controls.
    bool focus = true;

private:
    Drovel::EntitySystem& entitySystem;
    unsigned maxHooks;
    std::vector<std::unique_ptr<Hook>> hooks;
    std::map<std::type_index, void*> services;
    std::unique_ptr<FileSystem> fileSystem;
    std::unique_ptr<InputManager> inputManager;
    std::unique_ptr<MusicPlayer> music;
    std::unique_ptr<SoundEffects> sounds;
    bool muted = false;
    sf::RenderTarget* renderTarget = nullptr;
    std::vector<ServerAddress> servers{ServerAddress{"127.0.0.1", defaultPort}};
    unsigned entity = 0;
};

} // namespace Vesk
