// What one load-tool thread measured: relay latencies in a fixed histogram
// (10 µs steps up to 1 s) and byte and frame counts. Each thread owns one;
// they are merged after the threads have ended.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace LUM::LoadBot {

struct LoadStats final {
    static constexpr std::int64_t bucketMicros = 10;
    static constexpr std::size_t buckets = 100'000;

    std::vector<std::uint64_t> latency = std::vector<std::uint64_t>(buckets + 1, 0);
    std::uint64_t samples = 0;
    std::int64_t maxMicros = 0;
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    std::uint64_t movesSent = 0;
    std::uint64_t chatsSent = 0;
    std::uint64_t movesReceived = 0;
    std::uint64_t chatsReceived = 0;
    std::uint64_t badFrames = 0;

    void addLatency(std::int64_t micros) {
        micros = std::max<std::int64_t>(micros, 0);
        const auto bucket = static_cast<std::size_t>(micros / bucketMicros);
        ++latency[std::min(bucket, buckets)];
        ++samples;
        maxMicros = std::max(maxMicros, micros);
    }

    void merge(const LoadStats& other) {
        for (std::size_t i = 0; i <= buckets; ++i)
            latency[i] += other.latency[i];
        samples += other.samples;
        maxMicros = std::max(maxMicros, other.maxMicros);
        bytesIn += other.bytesIn;
        bytesOut += other.bytesOut;
        movesSent += other.movesSent;
        chatsSent += other.chatsSent;
        movesReceived += other.movesReceived;
        chatsReceived += other.chatsReceived;
        badFrames += other.badFrames;
    }

    // The latency below which `fraction` of the samples lie, in milliseconds.
    [[nodiscard]] double percentileMs(double fraction) const {
        if (samples == 0)
            return 0.0;
        const auto wanted = static_cast<std::uint64_t>(fraction * static_cast<double>(samples));
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i <= buckets; ++i) {
            seen += latency[i];
            if (seen > wanted)
                return static_cast<double>((static_cast<std::int64_t>(i) + 1) * bucketMicros) / 1000.0;
        }
        return static_cast<double>(maxMicros) / 1000.0;
    }
};

} // namespace LUM::LoadBot
