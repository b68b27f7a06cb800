// What the server's figures cost on its hot path, per operation: a counter
// add on a thread's own shard, a move's observation in the relay-time
// histogram, a hand-out's note of a move for a worker, and a whole scrape.
// Multiply by the operations a second (a move a recipient thread, a read and
// a write per connection and flush) for the share of a core they take.

#include "server/Metrics.hpp"
#include "server/Worker.hpp"

#include <benchmark/benchmark.h>
#include <chrono>

using namespace LUM::Server;

static void CounterAdd(benchmark::State& state) {
    Metrics metrics(4);
    Metrics::Shard& shard = metrics.shard(1);
    for (auto _ : state) {
        Metrics::Shard::add(shard.bytesOut, 37);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CounterAdd);

static void ObserveMove(benchmark::State& state) {
    Metrics metrics(4);
    Metrics::Shard& shard = metrics.shard(1);
    // Spread over the buckets a loaded server sees.
    std::chrono::nanoseconds elapsed{150'000};
    for (auto _ : state) {
        shard.observe(elapsed);
        elapsed = std::chrono::nanoseconds((elapsed.count() * 7 + 1'300'000) % 30'000'000);
    }
}
BENCHMARK(ObserveMove);

// A hand-out of 64 moves reaching players on all of 8 workers, passed on to
// the parcels and observed at the flush: the whole timing cost of 64 moves.
static void TimeHandOut(benchmark::State& state) {
    Metrics metrics(8);
    Worker::Spacing spacing{std::chrono::microseconds(20), std::chrono::microseconds(1'000),
                            std::chrono::microseconds(10'000), nullptr};
    asio::io_context io;
    Worker worker(io, 0, spacing);
    worker.timing = &metrics.shard(0);
    const auto received = Session::Clock::now();
    for (auto _ : state) {
        for (int move = 0; move < 64; ++move) {
            ++worker.moveStamp;
            for (unsigned to = 0; to < 8; ++to)
                for (int recipient = 0; recipient < 4; ++recipient)
                    worker.noteMove(to, received);
        }
        worker.passMovesOn();
        const auto now = Session::Clock::now();
        for (const auto at : worker.unsent)
            worker.timing->observe(now - at);
        worker.unsent.clear();
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(TimeHandOut);

static void Scrape(benchmark::State& state) {
    Metrics metrics(16);
    for (const char* cause : {"name taken", "server full", "banned", "moved too fast", "no such tree"})
        metrics.refused(cause);
    for (auto _ : state)
        benchmark::DoNotOptimize(metrics.render(1000));
}
BENCHMARK(Scrape);

BENCHMARK_MAIN();
