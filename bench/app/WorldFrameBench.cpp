// The frame of the whole game at the start position, beside the frame of the world alone. The whole game
// is built as start-up builds it (every tree and cactus of the map planted and registered for draw and
// click, the local player with its HUD, 24 snakes, the road manager); the world alone is the chunk with
// its ground and minimap and nothing planted on it. Each setup runs in a child process of its own, since
// the chunk's tables and the resource stores live for the whole process. Also times the delivery of one
// click that nobody takes (it passes every tree and cactus) and of the two draw messages.
//
// Needs a display and the generated assets:
//   bench_world_frame [--frames N] [--assets DIR]     (DIR defaults to $LUMENFOLD_ASSET_DIR, else ".")

#include "app/GameClass.hpp"
#include "app/Registration.hpp"
#include "app/Startup.hpp"
#include "engine/Clock.hpp"
#include "engine/Engine.hpp"
#include "engine/Event2.hpp"
#include "engine/Event3.hpp"
#include "runtime/Component.hpp"
#include "runtime/EntitySystem.hpp"
#include "world/Chunk.hpp"
#include "world/Physical.hpp"

#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/View.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

enum class Setup { WorldAlone, WholeGame };

struct Options {
    int frames = 600;
    std::string assets;
};

// Stands in for every kind the world-alone setup leaves out: it draws and answers nothing.
struct Nothing final : Drovel::Component {
    explicit Nothing(const char* name) : Drovel::Component(name) {}
};

struct Figures {
    double meanUs = 0, medianUs = 0, p95Us = 0;
};

Figures summarise(std::vector<double> samples) {
    Figures f;
    if (samples.empty()) {
        return f;
    }
    std::sort(samples.begin(), samples.end());
    double sum = 0;
    for (double s : samples) {
        sum += s;
    }
    f.meanUs = sum / static_cast<double>(samples.size());
    f.medianUs = samples[samples.size() / 2];
    f.p95Us = samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
    return f;
}

void printFigures(const char* what, const Figures& f) {
    std::printf("  %-34s mean %9.1f us   median %9.1f us   p95 %9.1f us\n", what, f.meanUs, f.medianUs,
                f.p95Us);
}

std::size_t countComponents(Drovel::EntitySystem& es, const std::string& name) {
    std::size_t count = 0;
    for (Drovel::EntityId id = 1; id < es.getEntityCount(); ++id) {
        if (es.isValid(id)) {
            count += es.getEntityComponents(id, name).size();
        }
    }
    return count;
}

void startEngine(Vesk::Engine& engine) {
    // Port 1 on loopback refuses at once: the client gives up without a wait.
    char program[] = "bench_world_frame", option[] = "--server", address[] = "127.0.0.1:1";
    char* argv[] = {program, option, address, nullptr};
    engine.initialize(3, argv);
}

void registerKinds(Setup setup, Vesk::Engine& engine, Drovel::EntitySystem& es) {
    if (setup == Setup::WholeGame) {
        LUM::registerComponents(engine);
        return;
    }
    // The core hands a HUD to the entity it finds as the player; with no player that is its own.
    es.registerComponent("LUM.Core",
                         [&engine]() -> Drovel::Component* { return new LUM::GameClass(&engine); });
    es.registerComponent("LUM.Game.Chunk", []() -> Drovel::Component* { return new LUM::Chunk(); });
    es.registerComponent("LUM.Physical", []() -> Drovel::Component* { return new LUM::Physical(); });
    es.registerComponent("LUM.Components.UI",
                         []() -> Drovel::Component* { return new Nothing("LUM.Components.UI"); });
    es.registerComponent("Bench.Nothing",
                         []() -> Drovel::Component* { return new Nothing("Bench.Nothing"); });
    es.registerTemplate("LUM.Tree", {"Bench.Nothing"});
    es.registerTemplate("LUM.Cactus", {"Bench.Nothing"});
}

// The core and the chunk, and for the whole game what start-up adds to them; returns the core.
LUM::GameClass* buildScene(Setup setup, Drovel::EntitySystem& es) {
    auto* core = static_cast<LUM::GameClass*>(es.createComponent(LUM::GameClass::componentName));
    es.addComponent(es.createEntity(), core);
    const Drovel::EntityId world = es.createEntity();
    auto* chunk = static_cast<LUM::Chunk*>(es.createComponent("LUM.Game.Chunk"));
    es.addComponent(world, chunk);
    chunk->load("Example Chunk.png");
    if (setup == Setup::WholeGame) {
        es.instantiateTemplate("LUM.Man");
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        for (int i = 0; i < 24; ++i) {
            es.instantiateTemplate("LUM.Snake");
        }
        const Drovel::EntityId roads = es.createEntity();
        es.addComponent(roads, "LUM.Game.RoadManager");
        es.finalizeEntity(roads);
        es.sendGlobalMessage("Vesk.Music.Add", std::string("I Am The Adventuror.ogg"));
        es.sendGlobalMessage("Vesk.Music.Add", std::string("DSRT.ogg"));
    }
    return core;
}

void printScene(Setup setup, Drovel::EntitySystem& es) {
    std::printf("%s: %zu trees, %zu cacti, %zu snakes, %zu players\n",
                setup == Setup::WholeGame ? "whole game" : "world alone",
                countComponents(es, "LUM.Game.Tree"), countComponents(es, "LUM.Game.Cactus"),
                countComponents(es, "LUM.Game.Snake"), countComponents(es, "LUM.Game.Man"));
    std::fflush(stdout);
}

void timeFrames(LUM::GameClass& core, int frames) {
    // The first frames upload textures and find the camera's target.
    for (int i = 0; i < 60; ++i) {
        core.frame();
    }
    std::vector<double> frameTimes;
    frameTimes.reserve(static_cast<std::size_t>(frames));
    Vesk::Time::Clock clock;
    const Vesk::Time::Clock total;
    for (int i = 0; i < frames; ++i) {
        clock.restart();
        core.frame();
        frameTimes.push_back(static_cast<double>(clock.restart()));
    }
    const double seconds = static_cast<double>(total.getElapsed()) / 1e6;
    printFigures("frame", summarise(frameTimes));
    std::printf("  %-34s %.1f frames per second over %d frames\n", "", frames / seconds, frames);
}

void timeDraws(Drovel::EntitySystem& es, const LUM::GameClass& core, int draws) {
    // The same world rectangle the frame's draw hands out: the window's current view.
    sf::RenderTarget* target = core.getWindow();
    const sf::View& view = target->getView();
    const sf::FloatRect visible(view.getCenter() - view.getSize() / 2.0f, view.getSize());
    std::vector<double> drawTimes;
    Vesk::Time::Clock clock;
    for (int i = 0; i < draws; ++i) {
        clock.restart();
        es.sendGlobalMessage("LUM.Game.Draw",
                             Vesk::Event3<sf::RenderTarget*, sf::FloatRect, float>{target, visible, 0.016f});
        drawTimes.push_back(static_cast<double>(clock.restart()));
    }
    printFigures("\"LUM.Game.Draw\" delivery", summarise(drawTimes));
}

void timeClicks(Drovel::EntitySystem& es, const LUM::GameClass& core) {
    // A click on open ground at the top of the map: every tree and cactus looks at it, nobody takes it.
    // One click takes about a microsecond or less, so clicks are timed in batches of 100.
    const sf::View& view = core.getWindow()->getView();
    std::vector<double> clickTimes;
    Vesk::Time::Clock clock;
    for (int batch = 0; batch < 200; ++batch) {
        clock.restart();
        for (int i = 0; i < 100; ++i) {
            es.sendGlobalMessage("LUM.Game.Click", Vesk::Event2<sf::Vector2f, bool>{
                                                       sf::Vector2f(view.getCenter().x, 60.0f), false});
        }
        clickTimes.push_back(static_cast<double>(clock.restart()) / 100.0);
    }
    printFigures("\"LUM.Game.Click\" delivery", summarise(clickTimes));
}

int runSetup(Setup setup, const Options& options) {
    Drovel::EntitySystem es(false);
    Vesk::Engine engine(es, 255);
    startEngine(engine);
    registerKinds(setup, engine, es);
    LUM::loadSharedAssets();
    LUM::GameClass* core = buildScene(setup, es);
    engine.storeRT(core->getWindow());
    printScene(setup, es);

    core->setFrameLimit(0); // the frame itself, not the limiter
    core->start("Bench");
    timeFrames(*core, options.frames);
    timeDraws(es, *core, options.frames / 4);
    timeClicks(es, *core);
    std::fflush(stdout);
    core->finish();
    return 0;
}

Options parse(int argc, char** argv) {
    Options options;
    if (const char* dir = std::getenv("LUMENFOLD_ASSET_DIR")) {
        options.assets = dir;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--frames" && i + 1 < argc) {
            options.frames = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--assets" && i + 1 < argc) {
            options.assets = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--frames N] [--assets DIR]\n", argv[0]);
            std::exit(2);
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    if (!options.assets.empty()) {
        std::error_code error;
        std::filesystem::current_path(options.assets, error);
        if (error) {
            std::fprintf(stderr, "bench_world_frame: cannot enter the asset folder %s: %s\n",
                         options.assets.c_str(), error.message().c_str());
            return 1;
        }
    }
    if (!std::filesystem::exists("Example Chunk.png")) {
        std::fprintf(stderr, "bench_world_frame: no \"Example Chunk.png\" in %s (pass --assets DIR)\n",
                     std::filesystem::current_path().c_str());
        return 1;
    }
    std::printf("%d timed frames per setup, window 800 x 600, camera at the start position\n",
                options.frames);
    std::fflush(stdout);
    int failures = 0;
    for (Setup setup : {Setup::WorldAlone, Setup::WholeGame}) {
        const pid_t child = fork();
        if (child < 0) {
            std::perror("bench_world_frame: fork");
            return 1;
        }
        if (child == 0) {
            try {
                std::_Exit(runSetup(setup, options));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "bench_world_frame: %s\n", e.what());
                std::fflush(stderr);
                std::_Exit(1);
            }
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
