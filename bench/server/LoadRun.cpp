/*
 * Carries out one load run: it deals bots to worker threads, lets them connect, play and be
 * measured, then prints a report and judges the goal. Each worker owns an io_context, and once its
 * thread is started its bots are driven by handlers there, while the calling thread sleeps,
 * samples the watched processes and steers the bots through the shared phase. The phase holds the
 * measured window, the sending switch, the counters and the table of bots. Each worker gathers its
 * own statistics, which are merged after the threads have been joined, so the order connect, warm
 * up, measure, drain, stop, collect matters.
 */
#include "bench/server/LoadRun.hpp"

#include "bench/server/Bot.hpp"
#include "server/ServerMap.hpp"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace LUM::LoadBot {

namespace {

// One thread's share of the bots. Once the thread runs, the list of bots is changed only by
// handlers on io, which is why the tick loop can walk it without a lock.
struct Worker {
    asio::io_context io{1};
    std::vector<std::shared_ptr<Bot>> bots;
    // Where the search for the next bot to leave goes on; it only grows and is taken modulo the
    // number of bots, so that leaving goes round the list.
    std::size_t churnCursor = 0;
    LoadStats stats;
    std::thread thread;
};

// Ticks the worker's bots and then arms the timer again, so the period is 2 ms plus the time the
// ticks take. The handler holds references, so worker and timer must outlive the io_context's last
// handler. The wait that is always pending also keeps the io_context from running out of work.
void tickLoop(Worker& worker, asio::steady_timer& timer) {
    timer.expires_after(std::chrono::milliseconds(2));
    timer.async_wait([&worker, &timer](const std::error_code& error) {
        // A cancelled wait ends the loop, because nothing arms the timer again.
        if (error)
            return;
        // One reading of the clock serves the whole round, so all bots of a tick act on the same
        // time.
        const std::int64_t now = nowMicros();
        for (auto& bot : worker.bots)
            bot->tick(now);
        tickLoop(worker, timer);
    });
}

// Gives a bot its starting place from its index alone. With a nearStart of 250, side is 501; index
// 1 hashes to 2654435761, whose remainders 487 (x) and 262 (y, after the shift) put it at
// startTile + 237 and startTile + 12.
std::pair<float, float> placeOf(std::uint32_t index, const WalkMap* map) {
    // A fixed scatter, so that runs are comparable.
    const std::uint32_t hash = index * 2654435761u;
    // The remainder picks one of the map's walkable tiles; two bots may get the same one.
    if (map != nullptr)
        return map->walkableTile(hash % map->walkableCount());
    // Near the start even when the bots roam further: a player joins there, and a server that checks
    // moves would not believe one that appeared far from it.
    const auto side = static_cast<std::uint32_t>(2 * nearStart) + 1;
    // The one added to side lets both edges of the square be reached. The shift gives y other bits
    // of the hash than x; without it both remainders would be equal and all bots would stand on a
    // diagonal.
    return {startTile - nearStart + static_cast<float>(hash % side),
            startTile - nearStart + static_cast<float>((hash >> 12) % side)};
}

// Both shares are fractions of one core, so a use of 1.25 cores prints as 125% and can exceed 100%
// when several threads work.
void printCpu(const char* who, const CpuUse& use) {
    std::printf("  %s CPU %.2f cores (%.0f%% of one core) over %d threads, %d of them busy; busiest thread "
                "%.0f%%\n",
                who, use.cores, 100.0 * use.cores, use.threads, use.busyThreads, 100.0 * use.busiestThread);
}

// What the tool saw of the processes over the measured window, beside what the bots counted.
struct Measurement {
    double seconds = 0; // wall-clock time measured
    // Entry i belongs to watched[i] in both lists; an empty entry means that the process could not
    // be read at that moment.
    std::vector<std::optional<ProcessSample>> serverBefore, serverAfter;
    std::optional<ProcessSample> selfBefore, selfAfter;
    long rssWarm = -1, rssEnd = -1; // the server's resident memory in kB; -1: unknown
    std::vector<long> rssTimeline;  // a soak's server memory, once a minute
    unsigned churned = 0;           // bots that left in a soak, each replaced by a new one
};

// The steps of one run, in the order run() takes them.
class LoadRun final {
public:
    LoadRun(unsigned botCount, const Settings& settings);

    // To be called once per object: it ends by stopping the io_contexts and joining the threads,
    // and nothing restarts them.
    Result execute();

private:
    void makeWorkers();
    std::shared_ptr<Bot> addBot(Worker& worker);
    void connectInBatches();
    // Each bot checks what it was owed until `until` (none when 0), then the threads end.
    void stopAll(std::int64_t until);
    void warmUp();
    Measurement measure();
    // One bot of `worker` leaves as a player closing the game, and a new one joins.
    void replaceOneBot(Worker& worker);
    void showProgress(std::int64_t now, std::int64_t measuredFrom, Measurement& measurement) const;
    void drain();
    [[nodiscard]] LoadStats collect() const;

    // Prints the report; returns whether the goal held.
    [[nodiscard]] bool report(const LoadStats& total, const Measurement& measurement) const;
    void printTraffic(const LoadStats& total, unsigned churned) const;
    // Returns false when the server's memory grew more than 5% from warm to the end.
    [[nodiscard]] bool printMemory(const Measurement& measurement) const;
    void printToolCpu(const Measurement& measurement) const;

    // The number asked for, which stays fixed; phase.botCount also counts the bots a soak adds.
    const unsigned botCount;
    const unsigned threadCount;
    // Held by reference, as is watched, which lies inside it: the caller's Settings must outlive
    // the run.
    const Settings& settings;
    const std::vector<const ProcessWatch*>& watched;
    // The servers' resident memory together in kB; -1 when there are none or one has gone.
    [[nodiscard]] long residentKb() const {
        long sum = watched.empty() ? -1 : 0;
        for (const ProcessWatch* server : watched) {
            const auto rss = server->residentKb();
            if (!rss)
                return -1;
            sum += *rss;
        }
        return sum;
    }
    const ProcessWatch self{"self"};
    // The map's trees and land, for fellings, chopping and roads; read only when the run needs them.
    std::optional<LUM::Server::ServerMap> treeMap;
    // What the calling thread and the bots on all workers share. It stands after treeMap because
    // it keeps a pointer into it.
    Phase phase;
    // Each declared after what it uses, so that it goes first: the bots use the phase and their
    // worker's io_context, each timer its worker's io_context.
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::unique_ptr<asio::steady_timer>> timers;
};

// Room in the phase for the bots a soak adds as others leave.
unsigned extraBotsOf(const Settings& settings) {
    // Outside a soak the rate is 0 and only the fixed 16 remain. A soak with a churn of 2 s, 5 s
    // of warm-up and 600 s measured gets 0.5 * 605 + 16, cut to 318. The warm-up is counted too,
    // although bots are replaced only while measuring, which leaves some spare room.
    const double churnPerSecond = settings.soak ? 1.0 / settings.churn : 0.0;
    return static_cast<unsigned>(churnPerSecond * (settings.warmup + settings.seconds) + 16);
}

// Translates the settings into the phase before any bot exists, since each bot is handed the phase
// when it is made.
LoadRun::LoadRun(unsigned bots, const Settings& runSettings)
    : botCount(bots), threadCount(runSettings.threads), settings(runSettings), watched(runSettings.watched),
      phase(bots + extraBotsOf(runSettings), 1u << 22) {
    // At least 1, so that an empty list still counts as a single server.
    phase.servers = static_cast<std::uint32_t>(std::max<std::size_t>(1, settings.servers.size()));
    phase.map = settings.map;
    phase.roam = static_cast<float>(settings.roam);
    // The ranges are given as full width and height around a player, but kept as the distance to
    // each side: 1600x1200 becomes 800 and 600.
    phase.nearHalfWidth = settings.nearWidth / 2;
    phase.nearHalfHeight = settings.nearHeight / 2;
    phase.farHalfWidth = settings.farWidth / 2;
    phase.farHalfHeight = settings.farHeight / 2;
    phase.checkEvery = std::max(1u, settings.check);
    // Intervals are kept in microseconds and 0 turns the activity off: a fell of 30 s becomes
    // 30,000,000. Fellings need a soak as well, unlike roads and chopping.
    phase.fellInterval =
        settings.soak && settings.fell > 0 ? static_cast<std::int64_t>(settings.fell * 1e6) : 0;
    phase.roadInterval = settings.roads > 0 ? static_cast<std::int64_t>(settings.roads * 1e6) : 0;
    // The room grows with the length of the run: 5 s of warm-up and 10 s measured give 25 * 12.1,
    // cut to 302, plus 32, so 334.
    phase.historyMoves = static_cast<std::size_t>((settings.warmup + settings.seconds + 10) * 11 * 1.1) + 32;
    phase.moves.reset(phase.bots.size(), phase.historyMoves);
    // Derived from historyMoves, so that must be set first. With 334 moves and a chatInterval of
    // 10 s, the whole-number divisions give 334 / 11 = 30, then 30 / 11 = 2, and with the 16 added
    // there is room for 18.
    phase.chats.reset(phase.bots.size(),
                      phase.historyMoves / 11 / static_cast<std::size_t>(phase.chatInterval / 1'000'000 + 1) +
                          16);
    // The map's own trees: the server refuses a felling of anything else. The server must hold a
    // fresh world file and run without its checks, since bots fell without chopping first.
    phase.chopInterval = settings.chop > 0 ? static_cast<std::int64_t>(settings.chop * 1e6) : 0;
    // The phase points at the map inside this object, so the map must stay in place for as long as
    // bots run.
    if (phase.fellInterval > 0 || phase.chopInterval > 0 || phase.roadInterval > 0) {
        treeMap.emplace(LUM::Server::ServerMap::load(settings.mapPath));
        phase.treeMap = &*treeMap;
    }
    // Without fellings this list stays empty, even when the map was read for chopping or roads.
    if (phase.fellInterval > 0) {
        for (const auto& tree : treeMap->getTrees())
            phase.trees.push_back(tree.entity);
    }
}

// Each step relies on the one before: measure() waits for the end that warmUp() sets, drain()
// needs the threads still running, and collect() needs them joined.
Result LoadRun::execute() {
    makeWorkers();
    connectInBatches();
    // The threads are already running, so they are stopped and joined on this path too; destroying
    // a std::thread that is still joinable would end the program.
    if (phase.accepted == 0) {
        stopAll(0);
        std::printf("bots %u: none was accepted by the server at %s:%u\n", botCount,
                    settings.servers.front().address().to_string().c_str(), settings.servers.front().port());
        return {};
    }
    warmUp();
    const Measurement measurement = measure();
    drain();
    // The bots check what they were owed only now, after the drain, and only up to the end of the
    // measured window.
    stopAll(phase.measureUntil);
    Result result;
    // One accepted bot is enough to count as connected; those that are missing make report() miss
    // the goal instead.
    result.connected = true;
    result.ok = report(collect(), measurement);
    return result;
}

// Makes a bot and enters it in the phase, but does not start it; the caller must put it in
// worker.bots, which keeps it alive, since the phase holds a bare pointer. It is called only from
// the thread that runs execute(), so reading the count and raising it needs no lock.
std::shared_ptr<Bot> LoadRun::addBot(Worker& worker) {
    const std::uint32_t index = phase.botCount + 1;
    const auto [x, y] = placeOf(index, phase.map);
    // Indices start at 1, hence the subtraction: with three servers, bots 1, 2, 3 and 4 go to
    // servers 0, 1, 2 and 0.
    auto bot = std::make_shared<Bot>(worker.io, settings.servers[(index - 1) % settings.servers.size()],
                                     worker.stats, phase, index, x, y);
    // The pointer is stored before the count, both with release order, so a thread that reads the
    // new count with acquire order also finds the bot in its slot.
    phase.bots[index].store(bot.get(), std::memory_order_release);
    phase.botCount.store(index, std::memory_order_release);
    return bot;
}

// Fills every worker before the first thread starts, so the lists need no posting here.
void LoadRun::makeWorkers() {
    for (unsigned t = 0; t < threadCount; ++t)
        workers.push_back(std::make_unique<Worker>());
    // Bot i lands in worker i % threadCount at position i / threadCount, which connectInBatches()
    // relies on to find it again: with 4 threads, i = 9 is position 2 of worker 1.
    for (unsigned i = 0; i < botCount; ++i) {
        Worker& worker = *workers[i % threadCount];
        worker.bots.push_back(addBot(worker));
    }
    for (auto& worker : workers) {
        timers.push_back(std::make_unique<asio::steady_timer>(worker->io));
        // Armed before the thread starts, because run() returns at once from an io_context that
        // has no work.
        tickLoop(*worker, *timers.back());
        Worker* w = worker.get();
        // Spinning threads never sleep, so the server's sends never pay for
        // waking them: on loopback that wake-up is charged to the sender,
        // which a server with remote players does not pay.
        worker->thread = settings.spin ? std::thread([w] {
            // poll() returns when nothing is ready, so the loop has to ask for itself whether
            // stopAll() has stopped the io_context.
            while (!w->io.stopped())
                w->io.poll();
        })
                                       : std::thread([w] { w->io.run(); });
    }
}

void LoadRun::connectInBatches() {
    // In batches so that the listen backlog never overflows.
    for (unsigned i = 0; i < botCount; i += 50) {
        // The last batch may be short. With the pause after each batch, 1000 bots take at least 20
        // * 20 ms = 0.4 s to be started.
        for (unsigned j = i; j < std::min(botCount, i + 50); ++j) {
            Worker& worker = *workers[j % threadCount];
            // Started on the worker's own thread, where the bot is also ticked, so that the two
            // cannot overlap. Reading the list from here is possible because it does not change
            // before the first replacement in measure().
            asio::post(worker.io, [bot = worker.bots[j / threadCount]] { bot->start(); });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::fprintf(stderr, "\r  connecting %u/%u", phase.accepted.load(), botCount);
    }
    // Waits for every bot to be accepted, refused or ended, but no longer than a minute; after
    // that the run goes on with those accepted, if there are any.
    const auto connectDeadline = Clock::now() + std::chrono::seconds(60);
    while (phase.accepted + phase.refused + phase.ended < botCount && Clock::now() < connectDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::fprintf(stderr, "\r  connecting %u/%u", phase.accepted.load(), botCount);
    }
    std::fprintf(stderr, "\r  connected %u/%u (%u refused, %u failed)\n", phase.accepted.load(), botCount,
                 phase.refused.load(), phase.ended.load());
}

// Lets each worker finish its own bots on its own thread, so no tick can run in between. The
// references stay valid because the function does not return before all threads have ended.
void LoadRun::stopAll(std::int64_t until) {
    for (auto& worker : workers)
        asio::post(worker->io, [&worker, until] {
            for (auto& bot : worker->bots)
                bot->finish(until);
            // Stopped from within the handler, after the checks; a stop called from outside could
            // end the loop before the handler had run at all.
            worker->io.stop();
        });
    // Joined in a second loop, so that the workers do their final checks side by side and not one
    // after the other.
    for (auto& worker : workers)
        worker->thread.join();
}

// Fixes the measured window in advance and starts the sending. With a start of 1,000,000, 5 s of
// warm-up and 10 s measured, the window runs from 6,000,000 to 16,000,000.
void LoadRun::warmUp() {
    const std::int64_t start = nowMicros();
    phase.measureFrom = start + static_cast<std::int64_t>(settings.warmup * 1e6);
    phase.measureUntil = phase.measureFrom + static_cast<std::int64_t>(settings.seconds * 1e6);
    // Switched on after both ends of the window are set, so that no move is sent before they are
    // known.
    phase.sending = true;
    // Looks at the clock only every 200 ms, so it may return a little after measureFrom; with no
    // warm-up it does not wait at all.
    for (std::int64_t now = start; now < phase.measureFrom; now = nowMicros()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::fprintf(stderr, "\r  warming up %.0f/%.0f s", static_cast<double>(nowMicros() - start) / 1e6,
                     settings.warmup);
    }
    std::fprintf(stderr, "\n");
}

// Brackets the window with samples of the processes and meanwhile only sleeps, replaces bots and
// shows progress. The closing samples are taken before the drain, so that the idle wait does not
// dilute the CPU figures.
Measurement LoadRun::measure() {
    Measurement measurement;
    for (const ProcessWatch* server : watched)
        measurement.serverBefore.push_back(server->sample());
    measurement.rssWarm = residentKb();
    measurement.selfBefore = self.sample();
    // Taken anew rather than from measureFrom, because the warm-up may have ended late and CPU
    // time must be divided by the time between the samples.
    const std::int64_t measuredFrom = nowMicros();

    std::int64_t nextChurn = measuredFrom + static_cast<std::int64_t>(settings.churn * 1e6);
    unsigned churnTurn = 0;
    std::int64_t nextReport = measuredFrom + 1'000'000;
    measurement.rssTimeline.push_back(measurement.rssWarm);
    while (nowMicros() < phase.measureUntil) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::int64_t now = nowMicros();
        // addBot() will use slot botCount + 1, so this keeps it inside the table; when the room is
        // used up, bots simply stop being replaced.
        if (settings.soak && now >= nextChurn && phase.botCount + 1 < phase.bots.size()) {
            // Counted on from the due time and not from now, so the delays of the 20 ms sleep do
            // not add up over a long soak.
            nextChurn += static_cast<std::int64_t>(settings.churn * 1e6);
            // Taking the workers in turn spreads the changes evenly over the threads.
            replaceOneBot(*workers[churnTurn++ % threadCount]);
            ++measurement.churned;
        }
        if (now >= nextReport) {
            nextReport += 1'000'000;
            showProgress(now, measuredFrom, measurement);
        }
    }
    measurement.seconds = static_cast<double>(nowMicros() - measuredFrom) / 1e6;
    for (const ProcessWatch* server : watched)
        measurement.serverAfter.push_back(server->sample());
    measurement.rssEnd = residentKb();
    measurement.selfAfter = self.sample();
    return measurement;
}

// Makes the newcomer on the calling thread, as addBot() requires, and leaves the rest to the
// worker's thread, where the list may be changed without disturbing a tick.
void LoadRun::replaceOneBot(Worker& worker) {
    auto bot = addBot(worker);
    asio::post(worker.io, [&worker, bot] {
        // At most one round of the list, skipping bots that have left or never joined; if none is
        // playing, nobody leaves.
        for (std::size_t tries = 0; tries < worker.bots.size(); ++tries) {
            auto& leaving = worker.bots[worker.churnCursor++ % worker.bots.size()];
            if (leaving->isPlaying()) {
                leaving->quit(2'000'000);
                break;
            }
        }
        // Added after the search, so that the newcomer is not a candidate. The one that left stays
        // in the list, which keeps the phase's pointer to it valid.
        worker.bots.push_back(bot);
        bot->start();
    });
}

// Meant to be called about once a second, which the memory timeline depends on.
void LoadRun::showProgress(std::int64_t now, std::int64_t measuredFrom, Measurement& measurement) const {
    const double elapsed = static_cast<double>(now - measuredFrom) / 1e6;
    std::fprintf(stderr, "\r  measuring %.0f/%.0f s", elapsed, settings.seconds);
    if (!settings.soak)
        return;
    std::fprintf(stderr, ", %u joined, %u dropped, %u churned", phase.accepted.load(), phase.ended.load(),
                 measurement.churned);
    if (const long rss = residentKb(); rss >= 0) {
        std::fprintf(stderr, ", server %ld kB resident", rss);
        // Whole seconds are compared: a call at 60.01 s counts as 60 and adds an entry, one at
        // 61.01 s does not. The entry for the start comes from measure().
        if ((now - measuredFrom) / 1'000'000 % 60 == 0)
            measurement.rssTimeline.push_back(rss);
    }
}

// Has to run before stopAll(), because the workers' threads are what receives the late relays.
void LoadRun::drain() {
    // Relays of what was sent just before the end are still on their way, and an overloaded server
    // may be seconds behind: stop sending and wait until nothing has arrived for half a second
    // (at most 10 s), so that late is not taken for lost.
    phase.sending = false;
    std::fprintf(stderr, "\n  waiting for the last relays");
    const auto drainDeadline = Clock::now() + std::chrono::seconds(10);
    // Counts tenths of a second in a row without a new byte; one arrival sets quiet back to 0, so
    // four silent tenths and then a relay start the count afresh.
    for (std::uint64_t seen = phase.bytesReceived.load(), quiet = 0;
         quiet < 5 && Clock::now() < drainDeadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::uint64_t now = phase.bytesReceived.load();
        quiet = now == seen ? quiet + 1 : 0;
        seen = now;
    }
    std::fprintf(stderr, "\n  checking what was delivered\n");
}

// Reads the workers' statistics without a lock, so it may be called only after stopAll() has
// joined the threads.
LoadStats LoadRun::collect() const {
    LoadStats total;
    for (const auto& worker : workers)
        total.merge(worker->stats);
    return total;
}

bool LoadRun::report(const LoadStats& total, const Measurement& measurement) const {
    printTraffic(total, measurement.churned);
    double cores = 0;
    for (std::size_t i = 0; i < watched.size(); ++i) {
        const std::string who = watched.size() == 1 ? "server" : "server " + std::to_string(i + 1);
        // Both samples are needed for a difference; a server that went away during the run is
        // reported as unknown.
        if (measurement.serverBefore[i] && measurement.serverAfter[i]) {
            const CpuUse use =
                cpuBetween(*measurement.serverBefore[i], *measurement.serverAfter[i], measurement.seconds);
            printCpu(who.c_str(), use);
            cores += use.cores;
        } else {
            std::printf("  %s CPU unknown: process %s could not be read\n", who.c_str(),
                        settings.serverPids[i].c_str());
        }
    }
    if (watched.size() > 1)
        std::printf("  servers together: CPU %.2f cores\n", cores);
    // Only the checking bots count what they receive; the others get as much.
    const double delivered = static_cast<double>(total.movesReceived) * phase.checkEvery;
    // CPU seconds spread over the moves: 0.5 cores for 10 s and 1,000,000 delivered moves give 5
    // us each. The guard also avoids dividing by zero.
    if (!watched.empty() && delivered > 0)
        std::printf("  server CPU per delivered move: %.2f us\n",
                    cores * measurement.seconds * 1e6 / delivered);
    // Called ahead of the verdict, so the memory is printed even when the goal is already missed
    // for another reason.
    const bool rssHeld = printMemory(measurement);
    printToolCpu(measurement);
    if (total.badFrames)
        std::printf("  %llu frames with a bad CRC\n", static_cast<unsigned long long>(total.badFrames));
    if (total.unknownMoves)
        std::printf("  %llu relayed moves from players that are not this run's bots\n",
                    static_cast<unsigned long long>(total.unknownMoves));
    for (const std::string& note : total.notes)
        std::printf("  lost: %s\n", note.c_str());
    if (total.notesDropped)
        std::printf("  lost: ... and %llu more\n", static_cast<unsigned long long>(total.notesDropped));
    // Every replacement adds one bot to be accepted, so 200 bots with 30 replaced need 230. A p99
    // of exactly 20 ms is a miss.
    const bool ok = phase.accepted == botCount + measurement.churned && phase.ended == 0 &&
                    total.percentileMs(0.99) < 20.0 && total.lost() == 0 && total.outOfOrder == 0 && rssHeld;
    std::printf("  goal (all connected, none dropped, nothing owed lost, in order, p99 < 20 ms%s): %s\n",
                settings.soak ? ", memory within 5%" : "", ok ? "held" : "missed");
    // Output to a pipe or file is held back in a buffer; flushing makes each run's report appear
    // as soon as it is done.
    std::fflush(stdout);
    return ok;
}

void LoadRun::printTraffic(const LoadStats& total, unsigned churned) const {
    // The planned length and not the measured one, since the phase's window is exactly this long.
    const double seconds = settings.seconds;
    const unsigned players = phase.accepted.load();
    // Player-seconds, with the replaced bots taken off because each stood in for another: 230
    // accepted and 30 replaced over 600 s give 200 * 600 = 120,000. The minimum of 1 keeps the
    // divisor above zero.
    const double perPlayer = seconds * std::max(players - churned, 1u);
    // What arrived and what was lost make up what was owed: 990 received and 10 lost print as
    // 1.0000% of 1000.
    const double owed = static_cast<double>(total.owedMovesReceived + total.movesLost);
    std::printf("bots %u%s (accepted %u, refused %u, dropped %u%s)\n", botCount,
                settings.map ? " spread over the map" : " near the start", players, phase.refused.load(),
                phase.ended.load(),
                settings.soak ? (", " + std::to_string(churned) + " left and as many joined").c_str() : "");
    if (phase.checkEvery > 1)
        std::printf(
            "  one bot in %u checks what it hears (%u receivers): the relays, losses and latency below "
            "are theirs; bytes are everyone's\n",
            phase.checkEvery, players / phase.checkEvery);
    std::printf(
        "  moves sent %.0f/s (%.1f%% changed speed), chat lines %.1f/s, fellings %.1f/s, roads %.1f/s, "
        "chops %.1f/s\n",
        static_cast<double>(total.movesSent) / seconds,
        total.movesSent
            ? 100.0 * static_cast<double>(total.speedChangesSent) / static_cast<double>(total.movesSent)
            : 0.0,
        static_cast<double>(total.chatsSent) / seconds, static_cast<double>(total.fellingsSent) / seconds,
        static_cast<double>(total.roadsSent) / seconds, static_cast<double>(total.chopsSent) / seconds);
    std::printf(
        "  relays received %.0f/s, of which owed %.0f/s; owed moves lost %llu of %.0f (%.4f%%), out of "
        "order %llu, the latest heard again %llu\n",
        static_cast<double>(total.movesReceived) / seconds,
        static_cast<double>(total.owedMovesReceived) / seconds,
        static_cast<unsigned long long>(total.movesLost), owed,
        owed > 0 ? 100.0 * static_cast<double>(total.movesLost) / owed : 0.0,
        static_cast<unsigned long long>(total.outOfOrder), static_cast<unsigned long long>(total.repeated));
    // The cast matches %llu on platforms where std::uint64_t is another type than unsigned long
    // long.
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
        total.percentileMs(0.50), total.percentileMs(0.99), static_cast<double>(total.maxMicros) / 1000.0,
        static_cast<double>(total.maxSentAt - phase.measureFrom) / 1e6,
        static_cast<unsigned long long>(total.samples));
    // The ratio compares the two p99 values, so 4 ms on one server and 6 ms across two print as
    // 1.50x; it is 0 when there is nothing to divide by.
    if (phase.servers > 1) {
        using Between = LoadStats::Between;
        const double one = total.percentileMs(0.99, Between::OneServer);
        const double two = total.percentileMs(0.99, Between::TwoServers);
        std::printf("  between bots on one server p50 %.2f ms, p99 %.2f ms; on two servers p50 %.2f ms, p99 "
                    "%.2f ms (%.2fx; %llu samples across)\n",
                    total.percentileMs(0.50, Between::OneServer), one,
                    total.percentileMs(0.50, Between::TwoServers), two, one > 0 ? two / one : 0.0,
                    static_cast<unsigned long long>(total.crossSamples));
    }
    // A relayed move is a 37-byte frame; with every move sent to everyone each player would get this.
    const double everyone = static_cast<double>(total.movesSent) / seconds * 37.0 *
                            (players > 1 ? static_cast<double>(players - 1) / players : 0.0);
    // A player's own moves are left out of the comparison: 100 players sending 1000 moves a second
    // together give 1000 * 37 * 0.99 = 36,630 bytes for each.
    std::printf(
        "  bytes per player per second: %.0f received (every move to everyone: %.0f, %.1fx more), %.0f "
        "sent\n",
        static_cast<double>(total.bytesIn) / perPlayer, everyone,
        total.bytesIn > 0 ? everyone / (static_cast<double>(total.bytesIn) / perPlayer) : 0.0,
        static_cast<double>(total.bytesOut) / perPlayer);
}

bool LoadRun::printMemory(const Measurement& measurement) const {
    const long rssWarm = measurement.rssWarm, rssEnd = measurement.rssEnd;
    // Memory that is unknown counts as held, so a run without watched servers can still reach the
    // goal.
    if (rssWarm <= 0 || rssEnd <= 0)
        return true;
    // Relative to the warm value: from 100,000 to 104,000 kB is +4% and passes, 106,000 kB does
    // not, and shrinking gives a negative number that passes.
    const double growth = 100.0 * static_cast<double>(rssEnd - rssWarm) / static_cast<double>(rssWarm);
    std::printf("  server resident memory %ld kB once warm, %ld kB at the end (%+.1f%%)\n", rssWarm, rssEnd,
                growth);
    // The first entry is the warm value printed above, so the line is worth printing only once a
    // soak has added another.
    if (measurement.rssTimeline.size() > 1) {
        std::printf("  server resident memory each minute (kB):");
        for (const long rss : measurement.rssTimeline)
            std::printf(" %ld", rss);
        std::printf("\n");
    }
    return growth <= 5.0;
}

void LoadRun::printToolCpu(const Measurement& measurement) const {
    // Without both samples there is no difference to show, and the verdict does not depend on it.
    if (!measurement.selfBefore || !measurement.selfAfter)
        return;
    const CpuUse use = cpuBetween(*measurement.selfBefore, *measurement.selfAfter, measurement.seconds);
    printCpu("load tool", use);
    // The warning is left out when spinning, because a polling thread fills its core whatever the
    // load and would always set it off.
    std::printf("  load tool: %u bot threads%s on %u cores%s\n", threadCount,
                settings.spin ? " (spinning)" : "", std::thread::hardware_concurrency(),
                !settings.spin && use.busiestThread > 0.9
                    ? "; its busiest thread is near a whole core, so the tool may be the limit"
                    : "");
}

} // namespace

// Every call builds a new LoadRun, so counters, bots and threads of an earlier bot count do not
// carry over.
Result run(unsigned botCount, const Settings& settings) {
    return LoadRun(botCount, settings).execute();
}

} // namespace LUM::LoadBot
