// The frame of the whole game at the start position, beside the frame of the world alone and of the
// whole game with a crowd of other players in view. The whole game is built as start-up builds it (every
// tree and cactus of the map planted and registered for draw and click, the local player with its HUD,
// 24 snakes, the road manager); the world alone is the chunk with its ground and minimap and nothing
// planted on it. The crowd is the whole game plus 200 other players around the start, announced and
// moved through the player stream handler with the packets the server relays, each walking in a circle
// and reporting 11 moves a second, spread over the second as the network would deliver them.
// Each setup runs in a child process of its own, since the chunk's tables and the resource stores live
// for the whole process. Each is timed unpaced (the frame itself), then paced at 60 frames a second for
// the process CPU the player pays (every thread, llvmpipe's included) and the resident memory. Also times
// the delivery of one click that nobody takes (it passes every tree and cactus) and of the two draw
// messages, and prints the resident memory after each stage of building the scene.
//
// Needs a display and the generated assets:
//   bench_world_frame [--frames N] [--seconds S] [--players N] [--only world|game|crowd] [--assets DIR]
//   (DIR defaults to $LUMENFOLD_ASSET_DIR, else ".")

#include "actors/Man.hpp"
#include "app/GameClass.hpp"
#include "app/Registration.hpp"
#include "app/Startup.hpp"
#include "bench/app/Crowd.hpp"
#include "engine/Clock.hpp"
#include "engine/Engine.hpp"
#include "engine/Event2.hpp"
#include "engine/Event3.hpp"
#include "engine/Profiling.hpp"
#include "engine/SoundEffects.hpp"
#include "network/Messages.hpp"
#include "network/channels/PlayerStream.hpp"
#include "runtime/Component.hpp"
#include "runtime/EntitySystem.hpp"
#include "world/AssetFiles.hpp"
#include "world/Chunk.hpp"
#include "world/Physical.hpp"

#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/VertexArray.hpp>
#include <SFML/Graphics/View.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

enum class Setup { WorldAlone, WholeGame, Crowd };

const char* setupName(Setup setup) {
    switch (setup) {
    case Setup::WorldAlone:
        return "world alone";
    case Setup::WholeGame:
        return "whole game";
    case Setup::Crowd:
        return "whole game with crowd";
    }
    return "";
}

struct Options {
    std::vector<Setup> setups = {Setup::WorldAlone, Setup::WholeGame, Setup::Crowd};
    int frames = 600;
    double pacedSeconds = 5.0;
    int players = 200;
    std::string assets;
};

// What a child hands back to the parent for the closing comparison.
struct Summary {
    double frameMeanUs = 0;
    double cores = 0;
    double fps = 0;
    long rssKb = 0;
};

long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::atol(line.c_str() + key.size());
        }
    }
    return 0;
}

// Resident memory after each stage, so that the growth can be put down to what the stage made.
class MemoryStages {
public:
    void mark(const char* stage) {
        const long now = statusKb("VmRSS");
        std::printf("  rss %-44s %7.1f MB  (+%6.1f MB)\n", stage, static_cast<double>(now) / 1024.0,
                    static_cast<double>(now - last) / 1024.0);
        last = now;
    }

private:
    long last = 0;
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
    if (setup != Setup::WorldAlone) {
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
    if (setup != Setup::WorldAlone) {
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
        // The crowd's footsteps go through the effects as the game's do.
        for (const char* effect : LUM::AssetFiles::soundEffects) {
            Vesk::Engine::getSingleton()->getSounds().add(effect);
        }
    }
    return core;
}

void printScene(Setup setup, Drovel::EntitySystem& es) {
    std::printf("%s: %zu trees, %zu cacti, %zu snakes, %zu players\n", setupName(setup),
                countComponents(es, "LUM.Game.Tree"), countComponents(es, "LUM.Game.Cactus"),
                countComponents(es, "LUM.Game.Snake"), countComponents(es, "LUM.Game.Man"));
    std::fflush(stdout);
}

// Where the local player stands: the camera's target.
Vesk::Math::Vector3 localPosition() {
    for (const LUM::Man* man : LUM::Man::getCharacters()) {
        if (man->isLocal()) {
            return man->getPosition();
        }
    }
    return {LUM::Man::startCoordinate, LUM::Man::startCoordinate, 0};
}

using BeforeFrame = std::function<void()>;

double timeFrames(LUM::GameClass& core, int frames, const BeforeFrame& beforeFrame) {
    // The first frames upload textures and find the camera's target.
    for (int i = 0; i < 60; ++i) {
        beforeFrame();
        core.frame();
    }
    std::vector<double> frameTimes;
    frameTimes.reserve(static_cast<std::size_t>(frames));
    Vesk::Profiling::clear();
    Vesk::Time::Clock clock;
    const Vesk::Time::Clock total;
    for (int i = 0; i < frames; ++i) {
        clock.restart();
        beforeFrame();
        core.frame();
        frameTimes.push_back(static_cast<double>(clock.restart()));
    }
    const double seconds = static_cast<double>(total.getElapsed()) / 1e6;
    const Figures figures = summarise(frameTimes);
    printFigures("frame, unpaced", figures);
    std::printf("  %-34s %.1f frames per second over %d frames\n", "", frames / seconds, frames);
    // Where the frame goes, by the game's own profiling sections (nested ones count in their parents).
    for (const Vesk::Profiling::Section& section : Vesk::Profiling::getSections()) {
        const double perFrame = static_cast<double>(section.totalMicros) / frames;
        if (perFrame >= 50.0) {
            std::printf("    %-32s %9.1f us a frame, %7.1f runs a frame\n", section.name.c_str(), perFrame,
                        static_cast<double>(section.count) / frames);
        }
    }
    return figures.meanUs;
}

// The frame limiter at 60, as the game runs by default: the cores the whole process keeps busy.
void timePaced(LUM::GameClass& core, double seconds, const BeforeFrame& beforeFrame, Summary& summary) {
    core.setFrameLimit(60);
    const Vesk::Time::Clock total;
    const double cpuBefore = Bench::cpuSeconds();
    long frames = 0;
    while (static_cast<double>(total.getElapsed()) / 1e6 < seconds) {
        beforeFrame();
        core.frame();
        ++frames;
    }
    const double wall = static_cast<double>(total.getElapsed()) / 1e6;
    summary.cores = (Bench::cpuSeconds() - cpuBefore) / wall;
    summary.fps = static_cast<double>(frames) / wall;
    summary.rssKb = statusKb("VmRSS");
    std::printf("  %-34s %.2f cores at %.1f frames per second over %.1f s\n", "process CPU, paced at 60",
                summary.cores, summary.fps, wall);
    // Anonymous memory is the heap and the driver's buffers; file pages are the libraries' code and data.
    std::printf("  %-34s %.1f MB (peak %.1f MB): %.1f MB anonymous, %.1f MB of files, %.1f MB shared\n",
                "resident memory", static_cast<double>(summary.rssKb) / 1024.0,
                static_cast<double>(statusKb("VmHWM")) / 1024.0,
                static_cast<double>(statusKb("RssAnon")) / 1024.0,
                static_cast<double>(statusKb("RssFile")) / 1024.0,
                static_cast<double>(statusKb("RssShmem")) / 1024.0);
    core.setFrameLimit(0);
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

int runSetup(Setup setup, const Options& options, int reportFd) {
    MemoryStages memory;
    memory.mark("at the start of the process");
    Drovel::EntitySystem es(false);
    Vesk::Engine engine(es, 255);
    startEngine(engine);
    registerKinds(setup, engine, es);
    memory.mark("engine started, kinds registered");
    LUM::loadSharedAssets();
    memory.mark("shared assets loaded");
    LUM::GameClass* core = buildScene(setup, es);
    LUM::returnFreedMemory();
    engine.storeRT(core->getWindow());
    memory.mark("world built and planted");

    core->setFrameLimit(0); // the frame itself, not the limiter
    core->start("Bench");
    memory.mark("window open");
    std::unique_ptr<Bench::Crowd> crowd;
    BeforeFrame beforeFrame = [] {
    };
    if (setup == Setup::Crowd) {
        crowd = std::make_unique<Bench::Crowd>(options.players);
        crowd->join(localPosition());
        beforeFrame = [&crowd] {
            crowd->feed();
        };
        memory.mark("crowd joined");
    }
    printScene(setup, es);
    Summary summary;
    summary.frameMeanUs = timeFrames(*core, options.frames, beforeFrame);
    memory.mark("after the unpaced frames");
    timePaced(*core, options.pacedSeconds, beforeFrame, summary);
    if (crowd) {
        std::printf("  %-34s %zu players, %ld moves handled\n", "crowd", crowd->getPlayers(),
                    crowd->getMoves());
        Bench::timeCrowdPixels(*core, options.frames);
    }
    const Vesk::Math::Vector3 local = localPosition();
    std::printf("  %-34s (%.0f, %.0f)\n", "local player at the end", local.x, local.y);
    timeDraws(es, *core, options.frames / 4);
    timeClicks(es, *core);
    std::fflush(stdout);
    if (write(reportFd, &summary, sizeof summary) != static_cast<ssize_t>(sizeof summary)) {
        std::perror("bench_world_frame: report");
    }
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
        } else if (arg == "--seconds" && i + 1 < argc) {
            options.pacedSeconds = std::max(0.5, std::atof(argv[++i]));
        } else if (arg == "--players" && i + 1 < argc) {
            options.players = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--only" && i + 1 < argc) {
            const std::string only = argv[++i];
            options.setups = {only == "world"  ? Setup::WorldAlone
                              : only == "game" ? Setup::WholeGame
                                               : Setup::Crowd};
        } else if (arg == "--assets" && i + 1 < argc) {
            options.assets = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--frames N] [--seconds S] [--players N] [--only world|game|crowd] "
                         "[--assets DIR]\n",
                         argv[0]);
            std::exit(2);
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    // As the game does: the software renderer draws on the game's thread unless the player says otherwise.
    ::setenv("LP_NUM_THREADS", "0", 0);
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
    std::vector<std::pair<Setup, Summary>> summaries;
    for (Setup setup : options.setups) {
        int report[2];
        if (pipe(report) != 0) {
            std::perror("bench_world_frame: pipe");
            return 1;
        }
        const pid_t child = fork();
        if (child < 0) {
            std::perror("bench_world_frame: fork");
            return 1;
        }
        if (child == 0) {
            close(report[0]);
            try {
                std::_Exit(runSetup(setup, options, report[1]));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "bench_world_frame: %s\n", e.what());
                std::fflush(stderr);
                std::_Exit(1);
            }
        }
        close(report[1]);
        Summary summary;
        const bool reported =
            read(report[0], &summary, sizeof summary) == static_cast<ssize_t>(sizeof summary);
        close(report[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !reported) {
            ++failures;
        } else {
            summaries.emplace_back(setup, summary);
        }
    }
    if (summaries.size() == 3) {
        const Summary& game = summaries[1].second;
        const Summary& crowd = summaries[2].second;
        // A setup that cannot keep 60 frames a second uses fewer cores than it would need: the CPU of
        // one frame compares them fairly.
        const auto cpuPerFrame = [](const Summary& s) {
            return s.fps > 0 ? s.cores / s.fps * 1e3 : 0.0;
        };
        std::printf("\n%-24s %14s %16s %7s %15s %10s\n", "", "unpaced frame", "cores, paced 60", "fps",
                    "CPU a frame", "rss");
        for (const auto& [setup, s] : summaries) {
            std::printf("%-24s %11.0f us %16.2f %7.1f %12.2f ms %7.1f MB\n", setupName(setup), s.frameMeanUs,
                        s.cores, s.fps, cpuPerFrame(s), static_cast<double>(s.rssKb) / 1024.0);
        }
        std::printf("crowd / whole game: frame %.2fx, cores %.2fx, CPU a frame %.2fx; %.1f us of frame per "
                    "other player\n",
                    crowd.frameMeanUs / game.frameMeanUs, crowd.cores / game.cores,
                    cpuPerFrame(crowd) / cpuPerFrame(game),
                    (crowd.frameMeanUs - game.frameMeanUs) / options.players);
    }
    return failures == 0 ? 0 : 1;
}
