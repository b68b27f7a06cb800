// lumenfold-loadbot: connects N bot players to a running lumenfold-server, walks them as players
// walk and reports the relay latency (p50, p99, max) from a bot's send to the others' receipt of
// what the server owes at full rate (see below; a thinned far move is late by design), what
// the server owed but never delivered, the bytes per player per second, and the CPU of the server
// (over all its threads) and of the tool itself.
//
//   lumenfold-server --port 47123 --max-players 6000 --db /tmp/load.db > /dev/null &
//   lumenfold-loadbot --server 127.0.0.1:47123 --server-pid $! --bots 300,1000
//   lumenfold-loadbot --server 127.0.0.1:47123 --server-pid $! --bots 5000 --spread
//   lumenfold-loadbot --server 127.0.0.1:47123 --server-pid $! --soak 600
//
// Several servers of one world (--cluster) are given as a list: the bots are dealt to them in
// turn, and the latency is also told apart for bots on one server and on two (bench/server/cluster.sh):
//   lumenfold-loadbot --server 127.0.0.1:47123,127.0.0.1:47124,127.0.0.1:47125 --server-pid 11,12,13
//
// Placement: by default every bot starts within 250 units of the start (tile 128,128) and walks
// inside that square, all in each other's view: the worst case, where every move goes to everyone.
// --roam widens the square (the start's nearest trees are some 700 units away, out of a chopper's
// reach from inside the default one).
// --spread starts them on walkable tiles all over the map picture and walks them over its land.
//
// What counts as lost. A server may send far players' moves at a low rate on purpose, so a missing
// move is lost only when the server had to deliver it: a move from a bot inside the near range of
// the receiver (--near, the client's 1600x1200 view by default; set it to the server's range, view
// plus margin, to hold the server to that), less 100 units of slack for how far both walked since
// their last reports; and every move that changed the sender's speed (a turn or a stop) inside the
// far range (--far, the server's view plus margin plus horizon by default), less the same slack,
// since a client carries a player on at the last speed it heard. Farther off, a server may wait
// until the player has strayed from where the others' copies would carry it. Every chat line, join, quit
// and felled tree is owed to everyone. Owed means sent inside the measured window, after the
// receiver was accepted and before it left; a bot finds a loss from the gap in the move or line
// numbers it heard from a sender, and at the end from what it never heard at all.
//
// --soak SECONDS keeps 200 bots (or --bots) playing that long: walking, a chat line from each every
// 10 s, a tree of the map felled by each every --fell seconds (each tree once: give the server a
// fresh --db, and --checks off, since bots fell without chopping first), and every
// --churn seconds one bot says goodbye and a new one joins. It reports everything owed that never
// arrived and the server's resident memory once warm (after --warmup), each minute and at the end.
//
// The tool shares the machine with the server; its own CPU and its busiest thread are reported,
// and when that thread is near a whole core the tool, not the server, may be the limit.

#include "bench/server/LoadRun.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace LUM::LoadBot;

namespace {

std::filesystem::path defaultMap() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path(".") : exe.parent_path().parent_path()) / "assets" /
           "Example Chunk.png";
}

// The command line as given, before it is checked and turned into Settings.
struct Options {
    std::vector<std::string> addresses{"127.0.0.1:42242"};
    std::vector<unsigned> counts{100};
    bool spread = false;
    std::string mapPath = defaultMap().string();
    std::string near = "1600x1200";
    std::string far = "5800x5400";
    double soak = 0;
    Settings settings;
};

// Declares every option on `app`; returns --bots, whose absence a soak asks after.
CLI::Option* addOptions(CLI::App& app, Options& options) {
    Settings& settings = options.settings;
    settings.threads = std::max(2u, std::thread::hardware_concurrency() / 4);
    app.add_flag(
        "--spin", settings.spin,
        "Load tool threads poll instead of sleeping (measures the server without the loopback wake-ups)");
    app.add_option(
           "--server", options.addresses,
           "Server address HOST:PORT, or several servers of one world, which the bots are dealt to in turn")
        ->delimiter(',')
        ->capture_default_str();
    auto* bots =
        app.add_option("--bots", options.counts, "Bot counts to run one after the other (e.g. 100,500,1000)")
            ->delimiter(',')
            ->check(CLI::Range(1u, 100000u));
    app.add_option("--threads", settings.threads, "Load tool threads")
        ->check(CLI::Range(1u, 256u))
        ->capture_default_str();
    app.add_option("--warmup", settings.warmup, "Seconds of sending before measuring")
        ->check(CLI::Range(0.0, 600.0))
        ->capture_default_str();
    app.add_option("--seconds", settings.seconds, "Seconds measured")
        ->check(CLI::Range(1.0, 3600.0))
        ->capture_default_str();
    app.add_option("--server-pid", settings.serverPids,
                   "Process id of the server (or of each server), for its CPU and memory")
        ->delimiter(',');
    app.add_flag("--spread", options.spread,
                 "Place the bots all over the map's land instead of near the start");
    app.add_option("--map", options.mapPath, "The map picture, for --spread and the trees a soak fells")
        ->capture_default_str();
    app.add_option("--near", options.near,
                   "The range, WIDTHxHEIGHT world units around a player, inside which every move is owed "
                   "(the server's view plus margin)")
        ->capture_default_str();
    app.add_option("--far", options.far,
                   "The range, WIDTHxHEIGHT world units around a player, inside which every change of "
                   "speed is owed (the server's view plus margin plus horizon)")
        ->capture_default_str();
    app.add_option("--check", settings.check,
                   "Every Nth bot checks what it hears (latency, losses, order); the others read it and "
                   "let it go, so that the tool needs fewer cores")
        ->check(CLI::Range(1u, 1000u))
        ->capture_default_str();
    app.add_option("--soak", options.soak,
                   "Soak for this many seconds: 200 bots (or --bots) move, chat, fell trees, leave and join")
        ->check(CLI::Range(10.0, 7200.0));
    app.add_option("--churn", settings.churn, "Soak: seconds between one bot leaving and another joining")
        ->check(CLI::Range(0.1, 600.0))
        ->capture_default_str();
    app.add_option("--roads", settings.roads,
                   "Seconds between two roads a bot lays or takes up where it stands (0: none)");
    app.add_option("--roam", settings.roam,
                   "How far from the start the bots walk, in world units, unless spread")
        ->check(CLI::Range(10.0, 5000.0));
    app.add_option(
        "--chop", settings.chop,
        "Seconds between a bot starting to chop the nearest tree within reach and stopping (0: none)");
    app.add_option("--fell", settings.fell, "Soak: seconds between two fellings by one bot (0: none)")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    return bots;
}

// The checks below print what is wrong and return nothing when the value cannot be used.

std::optional<asio::ip::tcp::endpoint> parseServer(const std::string& address) {
    const auto colon = address.rfind(':');
    std::error_code error;
    const auto ip = asio::ip::make_address(address.substr(0, colon), error);
    unsigned long port = 0;
    try {
        port = colon == std::string::npos ? 0 : std::stoul(address.substr(colon + 1));
    } catch (const std::exception&) {
        port = 0;
    }
    if (error || colon == std::string::npos || port == 0 || port > 65535) {
        std::cerr << "lumenfold-loadbot: --server must be an IP address and port, not '" << address << "'\n";
        return std::nullopt;
    }
    return asio::ip::tcp::endpoint{ip, static_cast<std::uint16_t>(port)};
}

// Reads a range "WIDTHxHEIGHT" given to `option`.
bool parseRange(const char* option, const std::string& text, float& width, float& height) {
    const auto cross = text.find('x');
    try {
        width = std::stof(text.substr(0, cross));
        height = std::stof(text.substr(cross + 1));
        if (cross == std::string::npos || width <= 0 || height <= 0)
            throw std::invalid_argument(text);
    } catch (const std::exception&) {
        std::cerr << "lumenfold-loadbot: " << option << " must be WIDTHxHEIGHT in world units, not '" << text
                  << "'\n";
        return false;
    }
    return true;
}

std::optional<WalkMap> loadMap(const std::string& path) {
    try {
        return WalkMap(path);
    } catch (const std::runtime_error& failure) {
        std::cerr << "lumenfold-loadbot: " << failure.what() << " (--map)\n";
        return std::nullopt;
    }
}

// The server's process as --server-pid names it, after saying what it turned out to be.
std::optional<ProcessWatch> watchServer(const std::string& pid) {
    try {
        ProcessWatch server(pid);
        if (!server.getNote().empty())
            std::fprintf(stderr, "--server-pid: %s\n", server.getNote().c_str());
        return server;
    } catch (const std::runtime_error& failure) {
        std::cerr << "lumenfold-loadbot: " << failure.what() << "\n";
        return std::nullopt;
    }
}

// One run for each bot count, one after the other; stops at the first the server accepts none of.
int runEach(const std::vector<unsigned>& counts, const Settings& settings) {
    unsigned largest = 0;
    for (const unsigned count : counts) {
        const Result result = run(count, settings);
        if (!result.connected)
            return 1;
        if (result.ok)
            largest = std::max(largest, count);
        // Let the server see the bots leave before the next run.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::printf("largest bot count that held the goal: %u\n", largest);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Connects bot players to a running lumenfold-server and measures its relay."};
    Options options;
    const CLI::Option* bots = addOptions(app, options);
    CLI11_PARSE(app, argc, argv);

    Settings& settings = options.settings;
    for (const std::string& address : options.addresses) {
        const auto server = parseServer(address);
        if (!server)
            return 1;
        settings.servers.push_back(*server);
    }
    if (!parseRange("--near", options.near, settings.nearWidth, settings.nearHeight) ||
        !parseRange("--far", options.far, settings.farWidth, settings.farHeight))
        return 1;
    settings.mapPath = options.mapPath;
    std::optional<WalkMap> map;
    if (options.spread) {
        map = loadMap(options.mapPath);
        if (!map)
            return 1;
        settings.map = &*map;
    }
    if (options.soak > 0) {
        settings.soak = true;
        settings.seconds = options.soak;
        if (bots->count() == 0)
            options.counts = {200};
    }
    std::vector<ProcessWatch> watched;
    watched.reserve(settings.serverPids.size());
    for (const std::string& pid : settings.serverPids) {
        auto server = watchServer(pid);
        if (!server)
            return 1;
        watched.push_back(std::move(*server));
    }
    for (const ProcessWatch& server : watched)
        settings.watched.push_back(&server);
    return runEach(options.counts, settings);
}
