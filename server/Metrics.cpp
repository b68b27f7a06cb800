/*
 * Counts what the server does and writes the totals out as Prometheus text. Worker threads add to
 * their own Shard, where observe() sorts delays into histogram buckets, while refused() counts
 * causes in one locked map. render() sums the shards with relaxed loads while counting goes on, so
 * its figures are not a snapshot of one moment.
 */
#include "server/Metrics.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace LUM::Server {

namespace {

// Indexed by Change, so the order must follow the enum. A kind added there without a name here
// would leave a null pointer at the end, which render() would stream.
constexpr std::array<const char*, static_cast<std::size_t>(Metrics::Change::Count)> changeNames{
    "fell", "chop", "strip", "trim", "tie", "untie", "road"};

// The shortest text that reads back as the same number ("0.0001", "1", "2.5e-05").
std::string number(double value) {
    char text[32];
    // At most ten significant digits, trailing zeros dropped: 0.00025 stays "0.00025" and 1.0
    // becomes "1".
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

void header(std::ostringstream& out, const char* name, const char* type, const char* help) {
    out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
}

} // namespace

void Metrics::Shard::observe(std::chrono::nanoseconds elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // The first bound not below the delay, so a delay equal to a bound counts under it, as `le`
    // demands. 0.003 s gives index 5 (0.005); anything over 1 s gives 13, the extra last slot.
    const auto bucket = static_cast<std::size_t>(
        std::lower_bound(latencyBounds.begin(), latencyBounds.end(), seconds) - latencyBounds.begin());
    add(latency[bucket], 1);
    // A negative duration would wrap to a huge unsigned number and spoil the sum, so it adds 0.
    add(latencyNanoseconds, static_cast<std::uint64_t>(std::max<std::int64_t>(0, elapsed.count())));
}

Metrics::Metrics(unsigned threads) {
    // Zero threads still get one shard, so shard(0) is valid.
    for (unsigned i = 0; i < std::max(1u, threads); ++i)
        shards.push_back(std::make_unique<Shard>());
}

void Metrics::refused(std::string_view cause) {
    // Held over both lookup and insert, so two threads meeting a new cause together cannot lose a
    // count.
    std::lock_guard lock(refusalsLock);
    const auto found = refusals.find(cause);
    if (found != refusals.end())
        ++found->second;
    else
        refusals.emplace(cause, 1);
}

std::string Metrics::labelValue(const std::string& value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        // A raw line feed would end the sample line early, so it becomes a backslash and an n, and
        // the character itself is skipped.
        if (c == '\n') {
            escaped += "\\n";
            continue;
        }
        escaped += c;
    }
    return escaped;
}

std::uint64_t Metrics::residentBytes() {
    // The second figure of statm is the resident set, in pages.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    if (!(statm >> size >> resident))
        return 0;
    // sysconf gives -1 on failure, hence the fallback. 2560 pages of 4096 bytes make 10485760.
    const long page = sysconf(_SC_PAGESIZE);
    return resident * static_cast<std::uint64_t>(page > 0 ? page : 4096);
}

std::string Metrics::render(std::size_t playersOnline) const {
    // `field` picks one counter of a shard and returns it by reference, since atomics cannot be
    // copied.
    const auto sum = [this](auto field) {
        std::uint64_t total = 0;
        for (const auto& shard : shards)
            total += field(*shard).load(std::memory_order_relaxed);
        return total;
    };
    std::ostringstream out;
    header(out, "lumenfold_players_online", "gauge", "Players who joined and have not left.");
    out << "lumenfold_players_online " << playersOnline << '\n';
    header(out, "lumenfold_relays_total", "counter",
           "Frames of one player queued for another (moves, chat, world changes).");
    out << "lumenfold_relays_total " << sum([](Shard & s) -> auto& { return s.relays; }) << '\n';
    header(out, "lumenfold_received_bytes_total", "counter", "Bytes read from client connections.");
    out << "lumenfold_received_bytes_total " << sum([](Shard & s) -> auto& { return s.bytesIn; }) << '\n';
    header(out, "lumenfold_sent_bytes_total", "counter", "Bytes written to client connections.");
    out << "lumenfold_sent_bytes_total " << sum([](Shard & s) -> auto& { return s.bytesOut; }) << '\n';

    header(out, "lumenfold_move_relay_seconds", "histogram",
           "Time from reading a player's move to writing it to the connections of the players who hear it, "
           "once for each thread that writes it.");
    // Shards keep separate bucket counts, but the format wants running totals: 2 and 3 in the
    // first two buckets print as 2 and 5. The final total also serves as _count, so it always
    // equals the +Inf bucket.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i <= latencyBounds.size(); ++i) {
        cumulative += sum([i](Shard & s) -> auto& { return s.latency[i]; });
        out << "lumenfold_move_relay_seconds_bucket{le=\""
            << (i < latencyBounds.size() ? number(latencyBounds[i]) : std::string("+Inf")) << "\"} "
            << cumulative << '\n';
    }
    out << "lumenfold_move_relay_seconds_sum "
        << number(static_cast<double>(sum([](Shard & s) -> auto& { return s.latencyNanoseconds; })) / 1e9)
        << '\n';
    out << "lumenfold_move_relay_seconds_count " << cumulative << '\n';

    header(out, "lumenfold_refusals_total", "counter",
           "Connections, joins and changes the server refused, by cause.");
    {
        std::lock_guard lock(refusalsLock);
        for (const auto& [cause, count] : refusals)
            out << "lumenfold_refusals_total{cause=\"" << labelValue(cause) << "\"} " << count << '\n';
    }
    header(out, "lumenfold_world_changes_total", "counter", "World changes the server accepted, by kind.");
    for (std::size_t i = 0; i < changeNames.size(); ++i)
        out << "lumenfold_world_changes_total{kind=\"" << changeNames[i] << "\"} "
            << sum([i](Shard & s) -> auto& { return s.changes[i]; }) << '\n';
    header(out, "process_resident_memory_bytes", "gauge", "Resident memory size in bytes.");
    out << "process_resident_memory_bytes " << residentBytes() << '\n';
    return out.str();
}

} // namespace LUM::Server
