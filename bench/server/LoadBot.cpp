// lumenfold-loadbot: connects N bot players to a running lumenfold-server and
// reports the relay latency (p50, p99) from a bot's send to the others'
// receipt, the server's CPU use and the bytes per player per second.
//
//   lumenfold-server --max-players 2000 --db /tmp/load.db > /dev/null &
//   lumenfold-loadbot --bots 100,500,1000 --server-pid $!

#include "bench/server/Bot.hpp"

#include <CLI/CLI.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace LUM::LoadBot;

namespace {

struct CpuSample {
    double seconds = -1;
    int threads = 0;
};

// User plus system time of a process, and its thread count, from /proc.
CpuSample cpuOf(const std::string& pid) {
    CpuSample sample;
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return sample;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    sample.seconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream status("/proc/" + pid + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            sample.threads = std::stoi(line.substr(8));
    return sample;
}

struct Worker {
    asio::io_context io{1};
    std::vector<std::shared_ptr<Bot>> bots;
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

struct Result {
    bool ok = false;
    double p50 = 0, p99 = 0, max = 0;
};

Result run(unsigned botCount, const asio::ip::tcp::endpoint& server, unsigned threadCount, double warmup,
           double seconds, const std::string& serverPid, bool spin) {
    Phase phase;
    std::vector<std::unique_ptr<Worker>> workers;
    for (unsigned t = 0; t < threadCount; ++t)
        workers.push_back(std::make_unique<Worker>());
    for (unsigned i = 0; i < botCount; ++i) {
        Worker& worker = *workers[i % threadCount];
        worker.bots.push_back(std::make_shared<Bot>(worker.io, server, worker.stats, phase, i + 1));
    }
    std::vector<std::unique_ptr<asio::steady_timer>> timers;
    for (auto& worker : workers) {
        timers.push_back(std::make_unique<asio::steady_timer>(worker->io));
        tickLoop(*worker, *timers.back());
        Worker* w = worker.get();
        // Spinning threads never sleep, so the server's sends never pay for
        // waking them: on loopback that wake-up is charged to the sender,
        // which a server with remote players does not pay.
        worker->thread = spin ? std::thread([w] {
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
    }
    const auto connectDeadline = Clock::now() + std::chrono::seconds(60);
    while (phase.accepted + phase.refused + phase.ended < botCount && Clock::now() < connectDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::fprintf(stderr, "\r  connected %u/%u", phase.accepted.load(), botCount);
    }
    std::fprintf(stderr, "\r  connected %u/%u (%u refused, %u failed)\n", phase.accepted.load(), botCount,
                 phase.refused.load(), phase.ended.load());

    const std::int64_t start = nowMicros();
    phase.measureFrom = start + static_cast<std::int64_t>(warmup * 1e6);
    phase.measureUntil = phase.measureFrom + static_cast<std::int64_t>(seconds * 1e6);
    phase.sending = true;
    std::this_thread::sleep_for(std::chrono::microseconds(phase.measureFrom - start));
    const CpuSample serverBefore = serverPid.empty() ? CpuSample{} : cpuOf(serverPid);
    const CpuSample selfBefore = cpuOf("self");
    for (int elapsed = 0; elapsed < static_cast<int>(seconds); ++elapsed) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::fprintf(stderr, "\r  measuring %d/%d s", elapsed + 1, static_cast<int>(seconds));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(phase.measureUntil - nowMicros()));
    const CpuSample serverAfter = serverPid.empty() ? CpuSample{} : cpuOf(serverPid);
    const CpuSample selfAfter = cpuOf("self");
    // Relays of moves sent just before the end are still on their way.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::fprintf(stderr, "\n");

    for (auto& worker : workers)
        asio::post(worker->io, [&worker] {
            for (auto& bot : worker->bots)
                bot->close();
            worker->io.stop();
        });
    LoadStats total;
    for (auto& worker : workers) {
        worker->thread.join();
        total.merge(worker->stats);
    }

    const unsigned players = phase.accepted.load();
    const double expectedRelays = static_cast<double>(total.movesSent) * (players > 0 ? players - 1 : 0);
    Result result;
    result.p50 = total.percentileMs(0.50);
    result.p99 = total.percentileMs(0.99);
    result.max = static_cast<double>(total.maxMicros) / 1000.0;
    std::printf("bots %u (accepted %u, dropped during the run %u)\n", botCount, players, phase.ended.load());
    std::printf(
        "  moves sent %.0f/s, relays received %.0f/s of %.0f/s expected (%.2f%%), chat lines %.0f/s\n",
        static_cast<double>(total.movesSent) / seconds, static_cast<double>(total.movesReceived) / seconds,
        expectedRelays / seconds,
        expectedRelays > 0 ? 100.0 * static_cast<double>(total.movesReceived) / expectedRelays : 0.0,
        static_cast<double>(total.chatsSent) / seconds);
    std::printf("  relay latency p50 %.2f ms, p99 %.2f ms, max %.2f ms (%llu samples)\n", result.p50,
                result.p99, result.max, static_cast<unsigned long long>(total.samples));
    std::printf("  bytes per player per second: %.0f received, %.0f sent\n",
                static_cast<double>(total.bytesIn) / seconds / std::max(players, 1u),
                static_cast<double>(total.bytesOut) / seconds / std::max(players, 1u));
    if (serverBefore.seconds >= 0 && serverAfter.seconds >= 0)
        std::printf("  server CPU %.1f%% of one core (%d threads)\n",
                    100.0 * (serverAfter.seconds - serverBefore.seconds) / seconds, serverAfter.threads);
    std::printf("  load tool CPU %.1f%% over %u threads\n",
                100.0 * (selfAfter.seconds - selfBefore.seconds) / seconds, threadCount);
    if (total.badFrames)
        std::printf("  %llu frames with a bad CRC\n", static_cast<unsigned long long>(total.badFrames));
    result.ok = players == botCount && phase.ended == 0 && result.p99 < 20.0 &&
                static_cast<double>(total.movesReceived) >= 0.99 * expectedRelays;
    std::printf("  goal (all connected, none dropped, 99%% of relays, p99 < 20 ms): %s\n",
                result.ok ? "held" : "missed");
    std::fflush(stdout);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Connects bot players to a running lumenfold-server and measures its relay."};
    std::string address = "127.0.0.1:42242";
    std::vector<unsigned> counts{100};
    unsigned threads = std::max(2u, std::thread::hardware_concurrency() / 4);
    double warmup = 3, seconds = 10;
    std::string serverPid;
    bool spin = false;
    app.add_flag(
        "--spin", spin,
        "Load tool threads poll instead of sleeping (measures the server without the loopback wake-ups)");
    app.add_option("--server", address, "Server address HOST:PORT")->capture_default_str();
    app.add_option("--bots", counts, "Bot counts to run one after the other (e.g. 100,500,1000)")
        ->delimiter(',')
        ->check(CLI::Range(1u, 100000u));
    app.add_option("--threads", threads, "Load tool threads")
        ->check(CLI::Range(1u, 256u))
        ->capture_default_str();
    app.add_option("--warmup", warmup, "Seconds of sending before measuring")->capture_default_str();
    app.add_option("--seconds", seconds, "Seconds measured")
        ->check(CLI::Range(1.0, 3600.0))
        ->capture_default_str();
    app.add_option("--server-pid", serverPid, "Process id of the server, for its CPU use");
    CLI11_PARSE(app, argc, argv);

    const auto colon = address.rfind(':');
    std::error_code error;
    const auto ip = asio::ip::make_address(address.substr(0, colon), error);
    if (error || colon == std::string::npos) {
        std::cerr << "lumenfold-loadbot: --server must be an IP address and port, not '" << address << "'\n";
        return 1;
    }
    const asio::ip::tcp::endpoint server(ip,
                                         static_cast<std::uint16_t>(std::stoi(address.substr(colon + 1))));
    unsigned largest = 0;
    for (const unsigned count : counts) {
        const Result result = run(count, server, threads, warmup, seconds, serverPid, spin);
        if (result.ok)
            largest = std::max(largest, count);
        // Let the server see the bots leave before the next run.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::printf("largest bot count that held the goal: %u\n", largest);
    return 0;
}
