// The server's figures for operators, in the Prometheus text format: players
// online, frames relayed, bytes in and out, the time from receiving a move to
// writing it on, refusals by cause, accepted world changes by kind, and the
// process's resident memory.
//
// Counting is cheap on the hot path: each worker thread has a shard of its
// own, on cache lines of its own, that only that thread writes (a relaxed
// load and store, no locked instruction), and a scrape sums the shards.
// Refusals, which are rare and each logged anyway, share one map under a lock.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace LUM::Server {

class Metrics final {
public:
    // The world changes a player can make, in the order they are listed.
    enum class Change { Fell, Chop, Strip, Trim, Tie, Untie, Road, Count };

    // Upper bounds of the move-relay histogram, in seconds: from a tenth of
    // a millisecond (the same turn of a quiet loop) to a second (a loop held
    // up badly); slower moves fall in +Inf.
    static constexpr std::array<double, 13> latencyBounds{0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01,
                                                          0.025,  0.05,    0.1,    0.25,  0.5,    1.0};

    // What one thread counts; written by that thread only, read by a scrape.
    struct alignas(64) Shard final {
        std::atomic<std::uint64_t> relays{0};
        std::atomic<std::uint64_t> bytesIn{0};
        std::atomic<std::uint64_t> bytesOut{0};
        std::array<std::atomic<std::uint64_t>, static_cast<std::size_t>(Change::Count)> changes{};
        std::array<std::atomic<std::uint64_t>, latencyBounds.size() + 1> latency{};
        std::atomic<std::uint64_t> latencyNanoseconds{0};

        // The shard's own thread only.
        static void add(std::atomic<std::uint64_t>& counter, std::uint64_t amount) {
            counter.store(counter.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
        }
        void observe(std::chrono::nanoseconds elapsed);
    };

    // One shard for each of `threads` workers.
    explicit Metrics(unsigned threads);

    [[nodiscard]] Shard& shard(unsigned worker) { return *shards[worker]; }
    // Any thread. A cause seen before costs a lookup, no allocation: under a
    // flood of refused connections this runs for each of them.
    void refused(std::string_view cause);

    // The whole exposition; any thread.
    [[nodiscard]] std::string render(std::size_t playersOnline) const;

    // The process's resident memory in bytes, 0 when the system does not say.
    [[nodiscard]] static std::uint64_t residentBytes();
    // `value` as a label value: backslash, double quote and line feed escaped.
    [[nodiscard]] static std::string labelValue(const std::string& value);

private:
    std::vector<std::unique_ptr<Shard>> shards;
    mutable std::mutex refusalsLock;
    std::map<std::string, std::uint64_t, std::less<>> refusals;
};

} // namespace LUM::Server
