// lumenfold-loadbot: connects N bot players to a running lumenfold-server, walks them as players
// walk and reports the relay latency (p50, p99, max) from a bot's send to the others' receipt, what
// the server owed but never delivered, the bytes per player per second, and the CPU of the server
// (over all its threads) and of the tool itself.
//
//   lumenfold-server --port 47123 --max-players 6000 --db /tmp/load.db > /dev/null &
//   lumenfold-loadbot --server 127.0.0.1:47123 --server-pid $! --bots 300,1000
//   lumenfold-loadbot --server 127.0.0.1:47123 --server-pid $! --bots 5000 --spread
//   lumenfold-loadbot --server 127.0.0.1:47123 --server-pid $! --soak 600
//
// Placement: by default every bot starts within 250 units of the start (tile 128,128) and walks
// inside that square, all in each other's view: the worst case, where every move goes to everyone.
// --spread starts them on walkable tiles all over the map picture and walks them over its land.
//
// What counts as lost. A server may send far players' moves at a low rate on purpose, so a missing
// move is lost only when the server had to deliver it: a move from a bot inside the near range of
// the receiver (--near, the client's 1600x1200 view by default; set it to the server's range, view
// plus margin, to hold the server to that), less 100 units of slack for how far both walked since
// their last reports; and every move that changed the sender's speed (a turn or a stop), near or
// far, since a client carries a player on at the last speed it heard. Every chat line, join, quit
// and felled tree is owed to everyone. Owed means sent inside the measured window, after the
// receiver was accepted and before it left; a bot finds a loss from the gap in the move or line
// numbers it heard from a sender, and at the end from what it never heard at all.
//
// --soak SECONDS keeps 200 bots (or --bots) playing that long: walking, a chat line from each every
// 10 s, a tree felled by each every --fell seconds ("#REKT" for tree numbers no map has), and every
// --churn seconds one bot says goodbye and a new one joins. It reports everything owed that never
// arrived and the server's resident memory once warm (after --warmup), each minute and at the end.
//
// The tool shares the machine with the server; its own CPU and its busiest thread are reported,
// and when that thread is near a whole core the tool, not the server, may be the limit.

#include "bench/server/Bot.hpp"
#include "bench/server/ProcessWatch.hpp"

#include <CLI/CLI.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>
#include <vector>

using namespace LUM::LoadBot;

namespace {

struct Worker {
    asio::io_context io{1};
    std::vector<std::shared_ptr<Bot>> bots;
    std::size_t churnCursor = 0;
    LoadStats stats;
    std::thread thread;
};

void tickLoop(Worker& worker, asio::steady_timer& timer) {
    timer.expires_after(std::chrono::milliseconds(2));
    timer.async_wait([&worker, &timer](const std::error_code& error) {
        if (error)
            return;
        const std::int64_t now = nowMicros();
        for (auto& bot : worker.bots)
            bot->tick(now);
        tickLoop(worker, timer);
    });
}

struct Settings {
    asio::ip::tcp::endpoint server;
    unsigned threads = 2;
    double warmup = 3;
    double seconds = 10;
    std::string serverPid;
    const ProcessWatch* watched = nullptr; // the server, when --server-pid names it
    bool spin = false;
    const WalkMap* map = nullptr;
    float nearWidth = 1600, nearHeight = 1200;
    // Soak only: a bot leaves and another joins every `churn` seconds; each bot fells a tree every
    // `fell` seconds.
    bool soak = false;
    double churn = 3;
    double fell = 120;
};

struct Result {
    bool ok = false;
    bool connected = false;
};

std::pair<float, float> placeOf(std::uint32_t index, const WalkMap* map) {
    // A fixed scatter, so that runs are comparable.
    const std::uint32_t hash = index * 2654435761u;
    if (map != nullptr)
        return map->walkableTile(hash % map->walkableCount());
    const auto side = static_cast<std::uint32_t>(2 * nearStart) + 1;
    return {startTile - nearStart + static_cast<float>(hash % side),
            startTile - nearStart + static_cast<float>((hash >> 12) % side)};
}

void printCpu(const char* who, const CpuUse& use) {
    std::printf("  %s CPU %.2f cores (%.0f%% of one core) over %d threads, %d of them busy; busiest thread "
                "%.0f%%\n",
                who, use.cores, 100.0 * use.cores, use.threads, use.busyThreads, 100.0 * use.busiestThread);
}

Result run(unsigned botCount, const Settings& settings) {
    const unsigned threadCount = settings.threads;
    const double churnPerSecond = settings.soak ? 1.0 / settings.churn : 0.0;
    const auto extraBots = static_cast<unsigned>(churnPerSecond * (settings.warmup + settings.seconds) + 16);
    Phase phase(botCount + extraBots, 1u << 22);
    phase.map = settings.map;
    phase.nearHalfWidth = settings.nearWidth / 2;
    phase.nearHalfHeight = settings.nearHeight / 2;
    phase.fellInterval =
        settings.soak && settings.fell > 0 ? static_cast<std::int64_t>(settings.fell * 1e6) : 0;
    phase.historyMoves = static_cast<std::size_t>((settings.warmup + settings.seconds + 10) * 11 * 1.1) + 32;
    // Tree numbers no real world has, and new ones for every run, so a felling is never refused as
    // already done by a world file that a previous run left.
    phase.entityBase = 1'000'000'000u + static_cast<std::uint32_t>(std::time(nullptr) % 100'000) * 10'000u;

    std::vector<std::unique_ptr<Worker>> workers;
    for (unsigned t = 0; t < threadCount; ++t)
        workers.push_back(std::make_unique<Worker>());
    const auto addBot = [&](Worker& worker) {
        const std::uint32_t index = phase.botCount + 1;
        const auto [x, y] = placeOf(index, phase.map);
        auto bot = std::make_shared<Bot>(worker.io, settings.server, worker.stats, phase, index, x, y);
        phase.bots[index].store(bot.get(), std::memory_order_release);
        phase.botCount.store(index, std::memory_order_release);
        return bot;
    };
    for (unsigned i = 0; i < botCount; ++i) {
        Worker& worker = *workers[i % threadCount];
        worker.bots.push_back(addBot(worker));
    }
    std::vector<std::unique_ptr<asio::steady_timer>> timers;
    for (auto& worker : workers) {
        timers.push_back(std::make_unique<asio::steady_timer>(worker->io));
        tickLoop(*worker, *timers.back());
        Worker* w = worker.get();
        // Spinning threads never sleep, so the server's sends never pay for
        // waking them: on loopback that wake-up is charged to the sender,
        // which a server with remote players does not pay.
        worker->thread = settings.spin ? std::thread([w] {
            while (!w->io.stopped())
                w->io.poll();
        })
                                       : std::thread([w] { w->io.run(); });
    }
    // Connect in batches so that the listen backlog never overflows.
    for (unsigned i = 0; i < botCount; i += 50) {
        for (unsigned j = i; j < std::min(botCount, i + 50); ++j) {
            Worker& worker = *workers[j % threadCount];
            asio::post(worker.io, [bot = worker.bots[j / threadCount]] { bot->start(); });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::fprintf(stderr, "\r  connecting %u/%u", phase.accepted.load(), botCount);
    }
    const auto connectDeadline = Clock::now() + std::chrono::seconds(60);
    while (phase.accepted + phase.refused + phase.ended < botCount && Clock::now() < connectDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::fprintf(stderr, "\r  connecting %u/%u", phase.accepted.load(), botCount);
    }
    std::fprintf(stderr, "\r  connected %u/%u (%u refused, %u failed)\n", phase.accepted.load(), botCount,
                 phase.refused.load(), phase.ended.load());

    // Each bot checks what it was owed until `until` (none when 0), then the threads end.
    const auto stopAll = [&](std::int64_t until) {
        for (auto& worker : workers)
            asio::post(worker->io, [&worker, until] {
                for (auto& bot : worker->bots)
                    bot->finish(until);
                worker->io.stop();
            });
        for (auto& worker : workers)
            worker->thread.join();
    };
    if (phase.accepted == 0) {
        stopAll(0);
        std::printf("bots %u: none was accepted by the server at %s:%u\n", botCount,
                    settings.server.address().to_string().c_str(), settings.server.port());
        return {};
    }
    const ProcessWatch* server = settings.watched;
    const ProcessWatch self("self");

    const std::int64_t start = nowMicros();
    phase.measureFrom = start + static_cast<std::int64_t>(settings.warmup * 1e6);
    phase.measureUntil = phase.measureFrom + static_cast<std::int64_t>(settings.seconds * 1e6);
    phase.sending = true;
    for (std::int64_t now = start; now < phase.measureFrom; now = nowMicros()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::fprintf(stderr, "\r  warming up %.0f/%.0f s", static_cast<double>(nowMicros() - start) / 1e6,
                     settings.warmup);
    }
    std::fprintf(stderr, "\n");
    const auto serverBefore = server ? server->sample() : std::nullopt;
    const long rssWarm = server ? server->residentKb().value_or(-1) : -1;
    const auto selfBefore = self.sample();
    const std::int64_t measuredFrom = nowMicros();

    std::int64_t nextChurn = measuredFrom + static_cast<std::int64_t>(settings.churn * 1e6);
    unsigned churnTurn = 0, churned = 0;
    std::int64_t nextReport = measuredFrom + 1'000'000;
    std::vector<long> rssTimeline{rssWarm}; // a soak's server memory, once a minute
    while (nowMicros() < phase.measureUntil) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::int64_t now = nowMicros();
        if (settings.soak && now >= nextChurn && phase.botCount + 1 < phase.bots.size()) {
            // One bot leaves as a player closing the game, and a new one joins.
            nextChurn += static_cast<std::int64_t>(settings.churn * 1e6);
            Worker& worker = *workers[churnTurn++ % threadCount];
            auto bot = addBot(worker);
            asio::post(worker.io, [&worker, bot] {
                for (std::size_t tries = 0; tries < worker.bots.size(); ++tries) {
                    auto& leaving = worker.bots[worker.churnCursor++ % worker.bots.size()];
                    if (leaving->isPlaying()) {
                        leaving->quit(2'000'000);
                        break;
                    }
                }
                worker.bots.push_back(bot);
                bot->start();
            });
            ++churned;
        }
        if (now >= nextReport) {
            nextReport += 1'000'000;
            const double elapsed = static_cast<double>(now - measuredFrom) / 1e6;
            std::fprintf(stderr, "\r  measuring %.0f/%.0f s", elapsed, settings.seconds);
            if (settings.soak) {
                std::fprintf(stderr, ", %u joined, %u dropped, %u churned", phase.accepted.load(),
                             phase.ended.load(), churned);
                if (server)
                    if (const auto rss = server->residentKb()) {
                        std::fprintf(stderr, ", server %ld kB resident", *rss);
                        if ((now - measuredFrom) / 1'000'000 % 60 == 0)
                            rssTimeline.push_back(*rss);
                    }
            }
        }
    }
    const double measured = static_cast<double>(nowMicros() - measuredFrom) / 1e6;
    const auto serverAfter = server ? server->sample() : std::nullopt;
    const long rssEnd = server ? server->residentKb().value_or(-1) : -1;
    const auto selfAfter = self.sample();
    // Relays of what was sent just before the end are still on their way, and an overloaded server
    // may be seconds behind: stop sending and wait until nothing has arrived for half a second
    // (at most 10 s), so that late is not taken for lost.
    phase.sending = false;
    std::fprintf(stderr, "\n  waiting for the last relays");
    const auto drainDeadline = Clock::now() + std::chrono::seconds(10);
    for (std::uint64_t seen = phase.bytesReceived.load(), quiet = 0;
         quiet < 5 && Clock::now() < drainDeadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::uint64_t now = phase.bytesReceived.load();
        quiet = now == seen ? quiet + 1 : 0;
        seen = now;
    }
    std::fprintf(stderr, "\n  checking what was delivered\n");

    stopAll(phase.measureUntil);
    LoadStats total;
    for (auto& worker : workers)
        total.merge(worker->stats);

    const double seconds = settings.seconds;
    const unsigned players = phase.accepted.load();
    const double perPlayer = seconds * std::max(players - churned, 1u);
    const double owed = static_cast<double>(total.owedMovesReceived + total.movesLost);
    Result result;
    result.connected = true;
    const double p99 = total.percentileMs(0.99);
    std::printf("bots %u%s (accepted %u, refused %u, dropped %u%s)\n", botCount,
                settings.map ? " spread over the map" : " near the start", players, phase.refused.load(),
                phase.ended.load(),
                settings.soak ? (", " + std::to_string(churned) + " left and as many joined").c_str() : "");
    std::printf("  moves sent %.0f/s (%.1f%% changed speed), chat lines %.1f/s, fellings %.1f/s\n",
                static_cast<double>(total.movesSent) / seconds,
                total.movesSent ? 100.0 * static_cast<double>(total.speedChangesSent) /
                                      static_cast<double>(total.movesSent)
                                : 0.0,
                static_cast<double>(total.chatsSent) / seconds,
                static_cast<double>(total.fellingsSent) / seconds);
    std::printf(
        "  relays received %.0f/s, of which owed %.0f/s; owed moves lost %llu of %.0f (%.4f%%), out of "
        "order %llu\n",
        static_cast<double>(total.movesReceived) / seconds,
        static_cast<double>(total.owedMovesReceived) / seconds,
        static_cast<unsigned long long>(total.movesLost), owed,
        owed > 0 ? 100.0 * static_cast<double>(total.movesLost) / owed : 0.0,
        static_cast<unsigned long long>(total.outOfOrder));
    const auto count = [](std::uint64_t n) {
        return static_cast<unsigned long long>(n);
    };
    std::printf(
        "  lost: %llu moves, %llu chat lines (%llu received), %llu of %llu joins, %llu of %llu quits, %llu "
        "of %llu fellings\n",
        count(total.movesLost), count(total.chatsLost), count(total.chatsReceived), count(total.joinsLost),
        count(total.joinsOwed), count(total.quitsLost), count(total.quitsOwed), count(total.fellingsLost),
        count(total.fellingsOwed));
    std::printf(
        "  relay latency p50 %.2f ms, p99 %.2f ms, max %.2f ms (sent %.1f s into the measurement; %llu "
        "samples)\n",
        total.percentileMs(0.50), p99, static_cast<double>(total.maxMicros) / 1000.0,
        static_cast<double>(total.maxSentAt - phase.measureFrom) / 1e6,
        static_cast<unsigned long long>(total.samples));
    // A relayed move is a 37-byte frame; with every move sent to everyone each player would get this.
    const double everyone = static_cast<double>(total.movesSent) / seconds * 37.0 *
                            (players > 1 ? static_cast<double>(players - 1) / players : 0.0);
    std::printf(
        "  bytes per player per second: %.0f received (every move to everyone: %.0f, %.1fx more), %.0f "
        "sent\n",
        static_cast<double>(total.bytesIn) / perPlayer, everyone,
        total.bytesIn > 0 ? everyone / (static_cast<double>(total.bytesIn) / perPlayer) : 0.0,
        static_cast<double>(total.bytesOut) / perPlayer);
    if (serverBefore && serverAfter)
        printCpu("server", cpuBetween(*serverBefore, *serverAfter, measured));
    else if (!settings.serverPid.empty())
        std::printf("  server CPU unknown: process %s could not be read\n", settings.serverPid.c_str());
    bool rssHeld = true;
    if (rssWarm > 0 && rssEnd > 0) {
        const double growth = 100.0 * static_cast<double>(rssEnd - rssWarm) / static_cast<double>(rssWarm);
        rssHeld = growth <= 5.0;
        std::printf("  server resident memory %ld kB once warm, %ld kB at the end (%+.1f%%)\n", rssWarm,
                    rssEnd, growth);
        if (rssTimeline.size() > 1) {
            std::printf("  server resident memory each minute (kB):");
            for (const long rss : rssTimeline)
                std::printf(" %ld", rss);
            std::printf("\n");
        }
    }
    if (selfBefore && selfAfter) {
        const CpuUse use = cpuBetween(*selfBefore, *selfAfter, measured);
        printCpu("load tool", use);
        std::printf("  load tool: %u bot threads%s on %u cores%s\n", threadCount,
                    settings.spin ? " (spinning)" : "", std::thread::hardware_concurrency(),
                    !settings.spin && use.busiestThread > 0.9
                        ? "; its busiest thread is near a whole core, so the tool may be the limit"
                        : "");
    }
    if (total.badFrames)
        std::printf("  %llu frames with a bad CRC\n", static_cast<unsigned long long>(total.badFrames));
    if (total.unknownMoves)
        std::printf("  %llu relayed moves from players that are not this run's bots\n",
                    static_cast<unsigned long long>(total.unknownMoves));
    for (const std::string& note : total.notes)
        std::printf("  lost: %s\n", note.c_str());
    if (total.notesDropped)
        std::printf("  lost: ... and %llu more\n", static_cast<unsigned long long>(total.notesDropped));
    result.ok = players == botCount + churned && phase.ended == 0 && p99 < 20.0 && total.lost() == 0 &&
                total.outOfOrder == 0 && rssHeld;
    std::printf("  goal (all connected, none dropped, nothing owed lost, in order, p99 < 20 ms%s): %s\n",
                settings.soak ? ", memory within 5%" : "", result.ok ? "held" : "missed");
    std::fflush(stdout);
    return result;
}

std::filesystem::path defaultMap() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path(".") : exe.parent_path().parent_path()) / "assets" /
           "Example Chunk.png";
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Connects bot players to a running lumenfold-server and measures its relay."};
    std::string address = "127.0.0.1:42242";
    std::vector<unsigned> counts{100};
    Settings settings;
    settings.threads = std::max(2u, std::thread::hardware_concurrency() / 4);
    bool spread = false;
    std::string mapPath = defaultMap().string();
    std::string near = "1600x1200";
    double soak = 0;
    app.add_flag(
        "--spin", settings.spin,
        "Load tool threads poll instead of sleeping (measures the server without the loopback wake-ups)");
    app.add_option("--server", address, "Server address HOST:PORT")->capture_default_str();
    auto* bots = app.add_option("--bots", counts, "Bot counts to run one after the other (e.g. 100,500,1000)")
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
    app.add_option("--server-pid", settings.serverPid, "Process id of the server, for its CPU and memory");
    app.add_flag("--spread", spread, "Place the bots all over the map's land instead of near the start");
    app.add_option("--map", mapPath, "The map picture, for --spread")->capture_default_str();
    app.add_option("--near", near,
                   "The range, WIDTHxHEIGHT world units around a player, inside which every move is owed "
                   "(the server's view plus margin)")
        ->capture_default_str();
    app.add_option("--soak", soak,
                   "Soak for this many seconds: 200 bots (or --bots) move, chat, fell trees, leave and join")
        ->check(CLI::Range(10.0, 7200.0));
    app.add_option("--churn", settings.churn, "Soak: seconds between one bot leaving and another joining")
        ->check(CLI::Range(0.1, 600.0))
        ->capture_default_str();
    app.add_option("--fell", settings.fell, "Soak: seconds between two fellings by one bot (0: none)")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);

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
        return 1;
    }
    settings.server = {ip, static_cast<std::uint16_t>(port)};
    const auto cross = near.find('x');
    try {
        settings.nearWidth = std::stof(near.substr(0, cross));
        settings.nearHeight = std::stof(near.substr(cross + 1));
        if (cross == std::string::npos || settings.nearWidth <= 0 || settings.nearHeight <= 0)
            throw std::invalid_argument(near);
    } catch (const std::exception&) {
        std::cerr << "lumenfold-loadbot: --near must be WIDTHxHEIGHT in world units, not '" << near << "'\n";
        return 1;
    }
    std::optional<WalkMap> map;
    if (spread) {
        try {
            map.emplace(mapPath);
        } catch (const std::runtime_error& failure) {
            std::cerr << "lumenfold-loadbot: " << failure.what() << " (--map)\n";
            return 1;
        }
        settings.map = &*map;
    }
    if (soak > 0) {
        settings.soak = true;
        settings.seconds = soak;
        if (bots->count() == 0)
            counts = {200};
    }
    std::optional<ProcessWatch> server;
    if (!settings.serverPid.empty()) {
        try {
            server.emplace(settings.serverPid);
        } catch (const std::runtime_error& failure) {
            std::cerr << "lumenfold-loadbot: " << failure.what() << "\n";
            return 1;
        }
        if (!server->getNote().empty())
            std::fprintf(stderr, "--server-pid: %s\n", server->getNote().c_str());
        settings.watched = &*server;
    }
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
