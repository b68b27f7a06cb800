// What one load-tool thread measured: relay latencies in a fixed histogram
// (10 µs steps up to 1 s), byte and frame counts, and what the server owed
// but never delivered. Each thread owns one; they are merged after the
// threads have ended.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace LUM::LoadBot {

struct LoadStats final {
    static constexpr std::int64_t bucketMicros = 10;
    static constexpr std::size_t buckets = 100'000;
    // Enough lines to see what went missing without flooding the report.
    static constexpr std::size_t maxNotes = 40;

    std::vector<std::uint64_t> latency = std::vector<std::uint64_t>(buckets + 1, 0);
    std::uint64_t samples = 0;
    // Of those, the relays between bots on different servers of one world.
    std::vector<std::uint64_t> crossLatency = std::vector<std::uint64_t>(buckets + 1, 0);
    std::uint64_t crossSamples = 0;
    std::int64_t maxMicros = 0;
    // When the slowest relay was sent, so that a stall can be matched with the memory timeline.
    std::int64_t maxSentAt = 0;
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    std::uint64_t movesSent = 0;
    std::uint64_t speedChangesSent = 0;
    std::uint64_t chatsSent = 0;
    std::uint64_t fellingsSent = 0;
    std::uint64_t roadsSent = 0;
    std::uint64_t chopsSent = 0;
    std::uint64_t movesReceived = 0;
    std::uint64_t owedMovesReceived = 0;
    std::uint64_t chatsReceived = 0;
    std::uint64_t fellingsReceived = 0;
    std::uint64_t badFrames = 0;
    std::uint64_t unknownMoves = 0;
    std::uint64_t outOfOrder = 0;
    std::uint64_t repeated = 0;
    std::uint64_t movesLost = 0;
    std::uint64_t chatsLost = 0;
    std::uint64_t joinsLost = 0;
    std::uint64_t quitsLost = 0;
    std::uint64_t fellingsLost = 0;
    // Joins, quits and fellings each receiver had to hear, lost or not.
    std::uint64_t joinsOwed = 0;
    std::uint64_t quitsOwed = 0;
    std::uint64_t fellingsOwed = 0;
    std::vector<std::string> notes;
    std::uint64_t notesDropped = 0;

    void addLatency(std::int64_t sent, std::int64_t micros, bool crossServers = false) {
        micros = std::max<std::int64_t>(micros, 0);
        const auto bucket = static_cast<std::size_t>(micros / bucketMicros);
        ++latency[std::min(bucket, buckets)];
        ++samples;
        if (crossServers) {
            ++crossLatency[std::min(bucket, buckets)];
            ++crossSamples;
        }
        if (micros > maxMicros) {
            maxMicros = micros;
            maxSentAt = sent;
        }
    }

    void noteLost(std::string what) {
        if (notes.size() < maxNotes)
            notes.push_back(std::move(what));
        else
            ++notesDropped;
    }

    [[nodiscard]] std::uint64_t lost() const {
        return movesLost + chatsLost + joinsLost + quitsLost + fellingsLost;
    }

    void merge(const LoadStats& other) {
        for (std::size_t i = 0; i <= buckets; ++i) {
            latency[i] += other.latency[i];
            crossLatency[i] += other.crossLatency[i];
        }
        samples += other.samples;
        crossSamples += other.crossSamples;
        if (other.maxMicros > maxMicros) {
            maxMicros = other.maxMicros;
            maxSentAt = other.maxSentAt;
        }
        for (auto [mine, theirs] :
             {std::pair{&bytesIn, &other.bytesIn},    {&bytesOut, &other.bytesOut},
              {&movesSent, &other.movesSent},         {&speedChangesSent, &other.speedChangesSent},
              {&chatsSent, &other.chatsSent},         {&fellingsSent, &other.fellingsSent},
              {&roadsSent, &other.roadsSent},         {&chopsSent, &other.chopsSent},
              {&movesReceived, &other.movesReceived}, {&owedMovesReceived, &other.owedMovesReceived},
              {&chatsReceived, &other.chatsReceived}, {&fellingsReceived, &other.fellingsReceived},
              {&badFrames, &other.badFrames},         {&unknownMoves, &other.unknownMoves},
              {&outOfOrder, &other.outOfOrder},       {&repeated, &other.repeated},
              {&movesLost, &other.movesLost},         {&chatsLost, &other.chatsLost},
              {&joinsLost, &other.joinsLost},         {&quitsLost, &other.quitsLost},
              {&fellingsLost, &other.fellingsLost},   {&joinsOwed, &other.joinsOwed},
              {&quitsOwed, &other.quitsOwed},         {&fellingsOwed, &other.fellingsOwed}})
            *mine += *theirs;
        for (const std::string& note : other.notes)
            noteLost(note);
        notesDropped += other.notesDropped;
    }

    enum class Between { All, OneServer, TwoServers };

    // The latency below which `fraction` of the samples lie, in milliseconds: of all of them, or
    // of the relays between bots on one server, or on two.
    [[nodiscard]] double percentileMs(double fraction, Between between = Between::All) const {
        const std::uint64_t count = between == Between::All          ? samples
                                    : between == Between::TwoServers ? crossSamples
                                                                     : samples - crossSamples;
        if (count == 0)
            return 0.0;
        const auto wanted = static_cast<std::uint64_t>(fraction * static_cast<double>(count));
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i <= buckets; ++i) {
            seen += between == Between::All          ? latency[i]
                    : between == Between::TwoServers ? crossLatency[i]
                                                     : latency[i] - crossLatency[i];
            if (seen > wanted)
                return static_cast<double>((static_cast<std::int64_t>(i) + 1) * bucketMicros) / 1000.0;
        }
        return static_cast<double>(maxMicros) / 1000.0;
    }
};

} // namespace LUM::LoadBot
