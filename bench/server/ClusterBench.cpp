// bench_cluster: what the cluster's foundations cost on this machine. It
// starts its own nats-server and PostgreSQL cluster (as the cluster tests
// do), then measures
//   - the bus hop: moves in their envelope, from one server's bus to
//     another's on a cell subject, at a steady rate (1,000 players' worth by
//     default): latency p50/p99/max, lost, and the CPU per delivered move of
//     both ends and of nats-server;
//   - the bus at full speed: how many moves a second one publisher gets through;
//   - the store: the latency of a felling claim, a name claim and one change
//     (each one transaction) on PostgreSQL beside the SQLite file.
//
//   bench_cluster [--rate 11000] [--seconds 5] [--store-ops 500]
#include "bench/server/ProcessWatch.hpp"
#include "server/Bus.hpp"
#include "server/BusEnvelope.hpp"
#include "server/MoveSequence.hpp"
#include "server/PostgresWorldStore.hpp"
#include "server/SqliteWorldStore.hpp"
#include "tests/server/NatsServer.hpp"
#include "tests/server/PostgresCluster.hpp"
#include "tests/server/ServiceTools.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace LUM::Server;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// A PlayerMove as the server relays it: kind, player, position, speed.
constexpr std::size_t moveBytes = 29;

// The bus callback in busHop fills this while busHop itself polls and later reads it, so both
// sides take the lock first. A move that gets past the size check ends up either in latencyMs or
// in dropped, and the two together tell how many have come in.
struct Receiver final {
    std::mutex lock;
    std::vector<double> latencyMs;
    std::uint64_t dropped = 0; // late or doubled, by the sequence
    MoveSequence order;
};

// Takes its own copy to sort, so the caller's samples keep their order. The index is fraction
// times the count, cut to a whole number: 500 samples at 0.5 give index 250. At 1.0 the product
// would be 500, one past the end, so it is held to 499, the largest sample. An empty set gives 0.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

// The send time fills bytes 5 to 12 of an otherwise zeroed move, so the bus carries a message of
// the real size and the receiver can work out the latency from the body alone. The steady clock
// suits this because both ends run in this process.
std::string body(Clock::time_point sent) {
    std::string bytes(moveBytes, '\0');
    const std::int64_t ns = sent.time_since_epoch().count();
    std::memcpy(bytes.data() + 5, &ns, sizeof ns);
    return bytes;
}

// A running total, so callers take one reading before and one after the work and subtract. Without
// a sample it counts as 0.
double cpuOf(const LUM::LoadBot::ProcessWatch& watch) {
    const auto sample = watch.sample();
    return sample ? sample->cpuSeconds : 0.0;
}

void busHop(const std::string& url, long pid, double rate, double seconds) {
    // Declared before the bus whose callback holds a reference to it, so that it is destroyed
    // after that bus.
    Receiver receiver;
    const Bus::Cell cell{3, 4};
    Bus into({url, "bench", "receiver"},
             {[&](Bus::Cell, std::string_view message) {
                  const auto now = Clock::now();
                  const auto envelope = BusEnvelope::decode(message);
                  // Eight bytes of time starting at offset 5 need at least 13; anything shorter is
                  // skipped and counts neither as delivered nor as dropped.
                  if (!envelope || envelope->body.size() < 13)
                      return;
                  std::int64_t ns = 0;
                  std::memcpy(&ns, envelope->body.data() + 5, sizeof ns);
                  std::lock_guard guard(receiver.lock);
                  // The order is kept per player, so moves of different players may interleave
                  // freely; a refused move adds no latency sample.
                  if (!receiver.order.take(envelope->player, envelope->sequence)) {
                      ++receiver.dropped;
                      return;
                  }
                  receiver.latencyMs.push_back(static_cast<double>(now.time_since_epoch().count() - ns) /
                                               1e6);
              },
              nullptr, nullptr});
    const Bus::Cell cells[] = {cell};
    into.setCells(cells);
    // The subscription is flushed before the sender even exists, so that it goes out ahead of the
    // first move.
    into.flush(5s);
    Bus from({url, "bench", "sender"}, {});

    const LUM::LoadBot::ProcessWatch self("self"), nats(std::to_string(pid));
    // Read once both buses are set up, which keeps the cost of connecting out of the CPU per move.
    const double selfBefore = cpuOf(self), natsBefore = cpuOf(nats);
    const auto count = static_cast<std::uint64_t>(rate * seconds);
    const auto start = Clock::now();
    // One counter for each of 1,000 simulated players, numbered from 1. Move 0 is player 1 with
    // sequence 1, and move 1000 is player 1 again with sequence 2. At 11,000 moves a second each
    // player therefore sends 11.
    std::vector<std::uint32_t> sequence(1000, 0);
    // The moves go out in ticks of a millisecond, as a server's flushes send them.
    for (std::uint64_t i = 0; i < count; ++i) {
        // Due times are reckoned from the start, not from the previous move, so a late wake-up
        // does not add up over the run. At 11,000 a second moves fall due about 91 us apart;
        // sleeping 1 ms past one of them lets the next ten or so go out at once.
        const auto due =
            start + std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(i) * 1e9 / rate));
        if (due > Clock::now())
            std::this_thread::sleep_until(due + 1ms);
        const auto player = static_cast<std::uint32_t>(i % sequence.size());
        // The time is stamped here, after any sleep, so the latency covers encoding and the trip
        // but not the pacing.
        from.publishMove(
            cell, BusEnvelope{BusEnvelope::Kind::Move, 1, player + 1, ++sequence[player], body(Clock::now())}
                      .encode());
    }
    from.flush(5s);
    // Dropped moves count as arrived too; only moves that never came keep this waiting until the
    // time is up.
    LUM::Server::Test::waitFor(
        [&] {
            std::lock_guard guard(receiver.lock);
            return receiver.latencyMs.size() + receiver.dropped >= count;
        },
        3s);
    // Taken before the percentiles below, so that sorting the samples is not charged to the bus.
    const double selfCpu = cpuOf(self) - selfBefore, natsCpu = cpuOf(nats) - natsBefore;
    // Held to the end of the function, since a straggler could still append to the samples while
    // they are being read.
    std::lock_guard guard(receiver.lock);
    const auto delivered = receiver.latencyMs.size();
    // Lost is what was neither delivered nor dropped: of 55,000 sent, 54,990 delivered and 4
    // dropped leave 6. The min keeps the unsigned subtraction from wrapping should more arrive
    // than were sent.
    std::printf(
        "bus hop at %.0f moves/s for %.0f s: %zu of %llu delivered (%llu lost, %llu dropped as late or "
        "doubled)\n",
        rate, seconds, delivered, static_cast<unsigned long long>(count),
        static_cast<unsigned long long>(count - std::min<std::uint64_t>(count, delivered + receiver.dropped)),
        static_cast<unsigned long long>(receiver.dropped));
    std::printf("  latency p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", percentile(receiver.latencyMs, 0.5),
                percentile(receiver.latencyMs, 0.99), percentile(receiver.latencyMs, 1.0));
    if (delivered > 0)
        std::printf(
            "  CPU per delivered move: %.2f us in the two servers' bus ends (encode, publish, receive, "
            "decode, order), %.2f us in nats-server\n",
            selfCpu * 1e6 / static_cast<double>(delivered), natsCpu * 1e6 / static_cast<double>(delivered));
}

void busFullSpeed(const std::string& url) {
    // Atomic because the bus callback raises it while this function polls it; nothing else is
    // shared, so no lock is needed.
    std::atomic<std::uint64_t> got = 0;
    const Bus::Cell cell{1, 1};
    Bus into({url, "bench", "receiver"}, {[&](Bus::Cell, std::string_view) { ++got; }, nullptr, nullptr});
    const Bus::Cell cells[] = {cell};
    into.setCells(cells);
    into.flush(5s);
    Bus from({url, "bench", "sender"}, {});
    constexpr std::uint64_t count = 300000;
    // Encoded once and sent unchanged each time, so encoding stays out of the measurement. All
    // copies carry the same player and sequence, which is why the receiver only counts them and
    // checks no order.
    const std::string message =
        BusEnvelope{BusEnvelope::Kind::Move, 1, 1, 1, std::string(moveBytes, 'x')}.encode();
    const auto start = Clock::now();
    for (std::uint64_t i = 0; i < count; ++i)
        from.publishMove(cell, message);
    from.flush(10s);
    LUM::Server::Test::waitFor([&] { return got >= count; }, 10s);
    // The clock stops after the wait for arrivals, so the rate printed is of moves received, not
    // merely handed to the publisher.
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("bus at full speed: %llu of %llu moves in %.2f s, %.0f moves/s through one subject\n",
                static_cast<unsigned long long>(got.load()), static_cast<unsigned long long>(count), took,
                static_cast<double>(got.load()) / took);
}

// Times each call on its own and passes it the run number, from which the operations below build a
// fresh key each time.
template <typename Operation> void timeStore(const char* what, int operations, Operation operation) {
    std::vector<double> ms;
    for (int i = 0; i < operations; ++i) {
        const auto start = Clock::now();
        operation(i);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::printf("  %-28s p50 %.3f ms, p99 %.3f ms\n", what, percentile(ms, 0.5), percentile(ms, 0.99));
}

void store(WorldStore& world, const char* name, int operations) {
    std::printf("%s, %d of each:\n", name, operations);
    timeStore("felling claim", operations,
              [&](int i) { world.claimFelling(static_cast<std::uint32_t>(i + 1)); });
    timeStore("name claim", operations, [&](int i) { (void)world.claimName("player" + std::to_string(i)); });
    // Must come after the name claims: it gives back the very names they took.
    timeStore("name release", operations, [&](int i) { world.releaseName("player" + std::to_string(i)); });
    timeStore("one change (a road)", operations, [&](int i) {
        // Each run lays a different tile, 200 to a row: run 499 lands on (99, 2).
        const WorldStore::Change road[] = {
            {WorldStore::Change::What::RoadLaid,
             0,
             {static_cast<std::uint16_t>(i % 200), static_cast<std::uint16_t>(i / 200)},
             {}}};
        world.apply(road);
    });
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"The cost of the cluster's bus and shared store"};
    double rate = 11000, seconds = 5;
    int operations = 500;
    app.add_option("--rate", rate, "Moves a second on the bus hop (1,000 players send 11,000)");
    app.add_option("--seconds", seconds, "How long the bus hop runs");
    app.add_option("--store-ops", operations, "Operations of each kind on the stores");
    // Returns from main by itself on --help or a bad option, before any server is started.
    CLI11_PARSE(app, argc, argv);
    try {
        LUM::Server::Test::NatsServer nats;
        busHop(nats.getUrl(), nats.getPid(), rate, seconds);
        busFullSpeed(nats.getUrl());
        LUM::Server::Test::PostgresCluster cluster;
        {
            // The inner scope ends this store before the SQLite one is opened, while the cluster
            // it talks to outlives it.
            PostgresWorldStore world(cluster.createDatabase());
            store(world, "PostgreSQL (local, TCP, fsync off as in the tests)", operations);
        }
        // Declared before the store whose file lies in it, so the store is destroyed first.
        LUM::Server::Test::TempDir dir;
        SqliteWorldStore file(dir.file("world.db"));
        store(file, "SQLite world file", operations);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_cluster: %s\n", error.what());
        return 1;
    }
    return 0;
}
