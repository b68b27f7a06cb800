// Joining a busy world: how long a joining player waits, from connecting to the end of the first frame
// that shows the whole lasting world, in an empty world and in a busy one (2,000 roads, 500 felled trees
// and 200 logs trimmed and dragged away), in the same run and on the real server program. Each join is
// the whole game, built as start-up builds it, in a child process of its own (the chunk's tables and the
// resource stores live for the whole process), and is timed with the game's own frame loop at no frame
// limit. Also prints the greeting's size in bytes: everything the server sends after the hello, up to
// the first silence.
//
// Needs a display, the generated assets and lumenfold-server:
//   bench_join [--joins N] [--assets DIR] [--server PATH]
//     (DIR defaults to $LUMENFOLD_ASSET_DIR, else "."; PATH to lumenfold-server beside this program)
// With BENCH_JOIN_DEBUG set, each join also prints its frames and the game's profile of them.

#include "actors/RoadManager.hpp"
#include "actors/Tree.hpp"
#include "actors/Woody.hpp"
#include "app/GameClass.hpp"
#include "app/Registration.hpp"
#include "app/Startup.hpp"
#include "engine/Engine.hpp"
#include "engine/Profiling.hpp"
#include "network/Client.hpp"
#include "network/Messages.hpp"
#include "network/channels/World.hpp"
#include "runtime/EntitySystem.hpp"
#include "server/ServerMap.hpp"
#include "server/SqliteWorldStore.hpp"
#include "server/WorldStore.hpp"
#include "world/AssetFiles.hpp"

#include <SFML/Network/TcpListener.hpp>
#include <SFML/Network/TcpSocket.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t busyRoads = 2000;
constexpr std::size_t busyTrees = 500;
constexpr std::size_t busyLogs = 200;
constexpr float start = 11520.0f;

struct Options {
    int joins = 10;
    std::string assets;
    std::string server;
};

// 2,000 land tiles, 500 felled trees and 200 of their logs trimmed and left elsewhere, all nearest the
// start, where the joiner's first frame looks.
void writeBusyWorld(const std::string& file, const LUM::Server::ServerMap& map) {
    using LUM::Server::WorldStore;
    LUM::Server::SqliteWorldStore store(file);
    std::vector<WorldStore::Change> changes;
    const auto distance = [](float x, float y) {
        return std::hypot(x - start, y - start);
    };

    std::vector<LUM::Server::ServerMap::Tree> trees = map.getTrees();
    std::sort(trees.begin(), trees.end(),
              [&](const auto& a, const auto& b) { return distance(a.x, a.y) < distance(b.x, b.y); });
    if (trees.size() < busyTrees)
        throw std::runtime_error("the map has fewer than 500 trees");
    for (std::size_t i = 0; i < busyTrees; ++i) {
        changes.push_back({WorldStore::Change::What::Felled, trees[i].entity, {}, {}});
        if (i < busyLogs) {
            // Dragged 400 units down from where it fell, and left there trimmed.
            WorldStore::Log log{trees[i].entity, true, false, trees[i].x + 270, trees[i].y + 435};
            changes.push_back({WorldStore::Change::What::LogMoved, trees[i].entity, {}, log});
        }
    }

    std::vector<WorldStore::Road> tiles;
    for (unsigned x = 0; x < map.getWidth(); ++x)
        for (unsigned y = 0; y < map.getHeight(); ++y)
            if (map.isLand(x, y))
                tiles.push_back({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)});
    const auto centre = [&](const WorldStore::Road& r) {
        return distance(r.x * 90.0f + 45, r.y * 90.0f + 45);
    };
    std::sort(tiles.begin(), tiles.end(),
              [&](const auto& a, const auto& b) { return centre(a) < centre(b); });
    tiles.resize(std::min(tiles.size(), busyRoads));
    for (const auto& road : tiles)
        changes.push_back({WorldStore::Change::What::RoadLaid, 0, road, {}});
    store.apply(changes);
}

struct ServerProcess {
    pid_t pid = -1;
    unsigned short port = 0;
};

unsigned short freePort() {
    sf::TcpListener listener;
    if (listener.listen(sf::Socket::AnyPort, sf::IpAddress::LocalHost) != sf::Socket::Done)
        throw std::runtime_error("no free port");
    return listener.getLocalPort();
}

ServerProcess startServer(const Options& options, const std::string& db, const std::string& mapFile) {
    ServerProcess server;
    server.port = freePort();
    server.pid = fork();
    if (server.pid == 0) {
        const std::string port = std::to_string(server.port);
        std::freopen("/dev/null", "w", stdout);
        execl(options.server.c_str(), options.server.c_str(), "--port", port.c_str(), "--db", db.c_str(),
              "--map", mapFile.c_str(), "--threads", "1", static_cast<char*>(nullptr));
        std::perror("bench_join: cannot run the server");
        std::_Exit(127);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        sf::TcpSocket probe;
        if (probe.connect(sf::IpAddress::LocalHost, server.port, sf::milliseconds(200)) == sf::Socket::Done)
            return server;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("the server did not start listening");
}

void stopServer(const ServerProcess& server) {
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
}

// Every byte the server sends after a hello until it falls silent for half a second; the player then
// says goodbye.
std::size_t greetingBytes(unsigned short port, const std::string& name) {
    sf::TcpSocket socket;
    if (socket.connect(sf::IpAddress::LocalHost, port, sf::seconds(5)) != sf::Socket::Done)
        throw std::runtime_error("cannot connect for the greeting");
    LUM::Network::Packet hello = LUM::Network::Messages::hello(name);
    hello.computeCrc();
    const std::string frame = hello.serialize();
    if (socket.send(frame.data(), frame.size()) != sf::Socket::Done)
        throw std::runtime_error("cannot send the hello");
    socket.setBlocking(false);
    std::size_t total = 0;
    auto quietSince = Clock::now();
    char buffer[65536];
    while (Clock::now() - quietSince < std::chrono::milliseconds(500)) {
        std::size_t received = 0;
        if (socket.receive(buffer, sizeof buffer, received) == sf::Socket::Done && received > 0) {
            total += received;
            quietSince = Clock::now();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    LUM::Network::Packet bye = LUM::Network::Messages::goodbye();
    bye.computeCrc();
    const std::string goodbye = bye.serialize();
    socket.setBlocking(true);
    (void)socket.send(goodbye.data(), goodbye.size());
    return total;
}

template <class T> std::vector<T*> every(Drovel::EntitySystem& es, const char* name) {
    std::vector<T*> found;
    for (Drovel::EntityId id = 1; id < es.getEntityCount() + 4096; ++id)
        if (es.isValid(id))
            for (Drovel::Component* c : es.getEntityComponents(id, name))
                if (auto* t = dynamic_cast<T*>(c))
                    found.push_back(t);
    return found;
}

// Whether the joiner shows the whole world it was sent: the world channel open, and for a busy world
// every road, every felled tree and every moved log placed.
bool showsWorld(Drovel::EntitySystem& es, const LUM::RoadManager& roads, const std::vector<LUM::Tree*>& trees,
                bool busy) {
    if (!LUM::Network::Channels::World::isOpen())
        return false;
    if (!busy)
        return true;
    if (roads.getRoads().size() < busyRoads)
        return false;
    const auto felled =
        std::count_if(trees.begin(), trees.end(), [](const LUM::Tree* t) { return t->isFelled(); });
    if (static_cast<std::size_t>(felled) < busyTrees)
        return false;
    std::size_t trimmed = 0;
    for (const LUM::Woody* log : every<LUM::Woody>(es, LUM::Woody::registeredName))
        trimmed += log->isTrimmed() ? 1 : 0;
    return trimmed >= busyLogs;
}

// One join, in this (child) process: prints the microseconds from connecting to the end of the first
// frame that shows the world, or -1 when it never did within ten seconds.
int join(unsigned short port, bool busy, int number) {
    Drovel::EntitySystem es(false);
    Vesk::Engine engine(es, 255);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    char program[] = "bench_join", option[] = "--server";
    std::vector<char> where(address.begin(), address.end());
    where.push_back('\0');
    char* argv[] = {program, option, where.data(), nullptr};
    engine.initialize(3, argv);
    LUM::registerComponents(engine);
    LUM::loadSharedAssets();
    auto* core = static_cast<LUM::GameClass*>(es.createComponent(LUM::GameClass::componentName));
    es.addComponent(es.createEntity(), core);
    LUM::createWorld(es);
    engine.storeRT(core->getWindow());
    const auto trees = every<LUM::Tree>(es, LUM::Tree::registeredName);
    const auto roads = every<LUM::RoadManager>(es, LUM::RoadManager::registeredName);
    if (roads.size() != 1)
        throw std::runtime_error("no road manager");

    core->setFrameLimit(0);
    Vesk::Profiling::clear();
    const auto began = Clock::now();
    core->start("Joiner" + std::to_string(number));
    long long micros = -1;
    const bool debug = std::getenv("BENCH_JOIN_DEBUG") != nullptr;
    while (Clock::now() - began < std::chrono::seconds(10)) {
        const auto before = Clock::now();
        core->frame();
        if (debug)
            std::fprintf(stderr, "frame at %.1f ms took %.1f ms: open %d, %zu roads, %ld felled\n",
                         std::chrono::duration<double, std::milli>(before - began).count(),
                         std::chrono::duration<double, std::milli>(Clock::now() - before).count(),
                         int(LUM::Network::Channels::World::isOpen()), roads[0]->getRoads().size(),
                         long(std::count_if(trees.begin(), trees.end(),
                                            [](const LUM::Tree* t) { return t->isFelled(); })));
        if (showsWorld(es, *roads[0], trees, busy)) {
            micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began).count();
            break;
        }
    }
    std::printf("%lld\n", micros);
    if (debug)
        Vesk::Profiling::print();
    std::fflush(stdout);
    core->finish();
    return micros < 0 ? 1 : 0;
}

// Runs one join in a child and reads its figure.
long long timedJoin(unsigned short port, bool busy, int number) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("no pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDOUT_FILENO);
        int code = 1;
        try {
            code = join(port, busy, number);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_join: %s\n", e.what());
        }
        std::fflush(stdout);
        std::_Exit(code);
    }
    close(pipeEnds[1]);
    std::string out;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (std::getenv("BENCH_JOIN_DEBUG"))
        std::fprintf(stderr, "%s", out.c_str());
    // The game prints lines of its own, before and after the figure: it is the last line of digits.
    long long figure = -1;
    std::size_t from = 0;
    while (from < out.size()) {
        const std::size_t to = std::min(out.find('\n', from), out.size());
        const std::string line = out.substr(from, to - from);
        if (!line.empty() && line.find_first_not_of("-0123456789") == std::string::npos)
            figure = std::atoll(line.c_str());
        from = to + 1;
    }
    return figure;
}

double median(std::vector<long long> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : static_cast<double>(v[v.size() / 2]);
}

Options parse(int argc, char** argv) {
    Options options;
    if (const char* dir = std::getenv("LUMENFOLD_ASSET_DIR"))
        options.assets = dir;
    options.server = (fs::absolute(argv[0]).parent_path() / "lumenfold-server").string();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--joins" && i + 1 < argc)
            options.joins = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--assets" && i + 1 < argc)
            options.assets = argv[++i];
        else if (arg == "--server" && i + 1 < argc)
            options.server = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--joins N] [--assets DIR] [--server PATH]\n", argv[0]);
            std::exit(2);
        }
    }
    options.server = fs::absolute(options.server).string();
    return options;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_join: needs an X display; set DISPLAY\n");
        return 1;
    }
    if (!options.assets.empty())
        fs::current_path(options.assets);
    if (!fs::exists(LUM::AssetFiles::map) || !fs::exists(options.server)) {
        std::fprintf(stderr, "bench_join: needs \"%s\" in %s (--assets DIR) and %s (--server PATH)\n",
                     LUM::AssetFiles::map, fs::current_path().c_str(), options.server.c_str());
        return 1;
    }
    const std::string mapFile = fs::absolute(LUM::AssetFiles::map).string();
    const fs::path dir = fs::temp_directory_path() / ("lumenfold-join-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string emptyDb = (dir / "empty.db").string();
    const std::string busyDb = (dir / "busy.db").string();
    { LUM::Server::SqliteWorldStore created(emptyDb); }
    writeBusyWorld(busyDb, LUM::Server::ServerMap::load(mapFile));

    const ServerProcess empty = startServer(options, emptyDb, mapFile);
    const ServerProcess busy = startServer(options, busyDb, mapFile);
    std::printf("greeting: %zu bytes in an empty world, %zu bytes with %zu roads, %zu felled trees and %zu "
                "moved logs\n",
                greetingBytes(empty.port, "Counter"), greetingBytes(busy.port, "Counter"), busyRoads,
                busyTrees, busyLogs);
    std::fflush(stdout);

    std::vector<long long> emptyTimes, busyTimes;
    int failed = 0;
    for (int i = 0; i < options.joins; ++i) {
        // Alternating, so that both see the same machine.
        for (const bool isBusy : {false, true}) {
            // On a loaded machine a child now and then cannot open the display; it is counted and the
            // join tried again, up to three times.
            long long micros = -1;
            for (int attempt = 0; attempt < 3 && micros <= 0; ++attempt) {
                micros = timedJoin(isBusy ? busy.port : empty.port, isBusy, i * 3 + attempt);
                failed += micros <= 0 ? 1 : 0;
            }
            if (micros > 0)
                (isBusy ? busyTimes : emptyTimes).push_back(micros);
        }
    }
    stopServer(empty);
    stopServer(busy);
    fs::remove_all(dir);

    const double e = median(emptyTimes), b = median(busyTimes);
    std::printf("join to first frame showing the world, median of %zu / %zu joins:\n", emptyTimes.size(),
                busyTimes.size());
    std::printf("  empty world %8.1f ms\n  busy world  %8.1f ms\n  busy / empty %.2f (goal: at most 1.5)\n",
                e / 1000.0, b / 1000.0, e > 0 ? b / e : 0.0);
    if (failed > 0)
        std::printf(
            "  %d joins failed (no display, or the world never showed within 10 s) and were tried again\n",
            failed);
    const bool complete = emptyTimes.size() == static_cast<std::size_t>(options.joins) &&
                          busyTimes.size() == static_cast<std::size_t>(options.joins);
    return complete ? 0 : 1;
}
