/*
 * Turns the command line into a ServerConfig and finds the map picture. parse() binds most options
 * straight to the config's fields, whose incoming values become the defaults shown in the help; a
 * few go through local variables that are converted once parsing has succeeded. CLI11 runs the
 * checks, each returning an empty string for a good value or the message to show. mapCandidates()
 * and findMap() work apart from parsing: the first lists the places to look, the second takes the
 * first that holds a file.
 */
#include "server/Options.hpp"

#include "server/AddressLimits.hpp"
#include "server/MetricsEndpoint.hpp"
#include "server/PostgresWorldStore.hpp"
#include "world/AssetFiles.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <asio/ip/address.hpp>
#include <stdexcept>
#include <thread>

#ifndef LUMENFOLD_VERSION
#define LUMENFOLD_VERSION "unknown"
#endif

namespace LUM::Server {

// Returns nothing when the server should go on, otherwise the exit code for the process. Since
// options write directly into `config`, it may be partly changed when a code is returned and
// should not be used then.
std::optional<int> Options::parse(int argc, const char* const* argv, ServerConfig& config, std::ostream& out,
                                  std::ostream& err) {
    CLI::App app{"Lumenfold game server: relays players, movements and chat, and keeps the felled trees."};
    app.set_version_flag("--version", std::string("lumenfold-server ") + LUMENFOLD_VERSION);

    // A local, so that the range check comes before the cast to 16 bits at the end: 70000 is
    // refused, where the cast alone would make it 4464.
    unsigned port = config.port;
    app.add_option("--port", port, "TCP port to listen on (0 lets the system pick one)")
        ->check(CLI::Range(0u, 65535u))
        ->capture_default_str();
    app.add_option("--bind", config.bind, "Address to listen on; 0.0.0.0 lets other machines in")
        ->check(
            [](const std::string& value) -> std::string {
                // The error_code overload reports a bad address without throwing, so it can be
                // turned into a message for CLI11.
                std::error_code error;
                asio::ip::make_address(value, error);
                return error ? "not an IP address: '" + value + "'" : std::string();
            },
            "IP address")
        ->capture_default_str();
    app.add_option("--db", config.db,
                   "Where the world is kept: a SQLite file, or a PostgreSQL URI (postgresql://...)")
        ->check([](const std::string& value) { return value.empty() ? std::string("empty file name") : ""; })
        ->capture_default_str();
    app.add_option("--cluster", config.cluster,
                   "Serve one world with other servers over the NATS bus at this address (nats://HOST:PORT, "
                   "several separated by commas); needs --db postgresql://...")
        ->group("Cluster");
    app.add_option("--cluster-prefix", config.clusterPrefix,
                   "The first part of the bus's subjects, so that several worlds can share one NATS")
        ->check([](const std::string& value) {
            // NATS splits subjects at dots and reads * and > as wildcards, and blanks are not
            // allowed in them, so the prefix must be a single word: "world1" passes, "world.1"
            // does not.
            const bool plain = !value.empty() && value.find_first_of(" .*>\t\r\n") == std::string::npos;
            return plain ? std::string() : "not a plain subject word: '" + value + "'";
        })
        ->capture_default_str()
        ->group("Cluster");
    app.add_option("--max-players", config.maxPlayers, "Players allowed at once")
        ->check(CLI::Range(1u, 100000u))
        ->capture_default_str();

    // hardware_concurrency() may return 0 when the count is unknown, hence the floor of 1. This
    // replaces the incoming value, and must come before the option is added, because
    // capture_default_str() copies the value at that moment.
    config.threads = std::max(1u, std::thread::hardware_concurrency());
    app.add_option("--threads", config.threads, "Threads that read, relay and write (default: one per core)")
        ->check(CLI::Range(1u, 1024u))
        ->capture_default_str();
    // Kept as a word while parsing and turned back into a bool at the end. IsMember compares case,
    // so "On" is refused.
    std::string interest = config.interest ? "on" : "off";
    app.add_option("--interest", interest,
                   "on: moves from players out of view are sent less often; off: every move to everyone")
        ->check(CLI::IsMember({"on", "off"}))
        ->capture_default_str();

    app.add_option(
           "--map", config.map,
           "The map picture the clients play on (default: the one beside the installed or built assets)")
        ->check(CLI::ExistingFile);
    std::string checks = config.checks ? "on" : "off";
    app.add_option(
           "--checks", checks,
           "on: changes a real player could not make are refused; off: for measuring what the checks cost")
        ->check(CLI::IsMember({"on", "off"}))
        ->capture_default_str();
    // Times and sizes in the units an operator thinks in.
    const auto seconds = [&](const char* name, std::chrono::milliseconds& value, const char* what) {
        // Reads seconds but stores whole milliseconds: 2.5 becomes 2500, and anything finer is cut
        // off. `value` is captured by reference and written during app.parse(), so it must refer
        // to something that lives until then, as the config's fields do.
        auto* option = app.add_option_function<double>(
            name, [&value](double s) { value = std::chrono::milliseconds(static_cast<long long>(s * 1000)); },
            what);
        // The range check sees the seconds as typed. An option made from a function has no
        // variable to take its default from, so the text is built here: 5000 ms shows as 5.
        option->check(CLI::Range(0.1, 86400.0))
            ->default_str(CLI::detail::to_string(static_cast<double>(value.count()) / 1000.0))
            ->group("Limits");
        return option;
    };
    // `value` is generic so that fields of different number types can share the helper. Zero is
    // accepted for each of these; `most` is the upper bound, inclusive.
    const auto limit = [&](const char* name, auto& value, const char* what, double most) {
        return app.add_option(name, value, what)
            ->check(CLI::Range(0.0, most))
            ->capture_default_str()
            ->group("Limits");
    };
    // A reference, not a copy: the options below must write into the config itself.
    AddressLimits::Settings& address = config.addressLimits;
    limit("--max-pending", config.maxPendingConnections,
          "Connections owing their hello, from all addresses; they never take a player's place", 1e6);
    limit("--accept-rate", config.acceptRate, "New connections a second from all addresses together", 1e6);
    seconds("--hello-timeout", config.helloTimeout, "Seconds a connection has to send its hello");
    seconds("--write-timeout", config.writeTimeout,
            "Seconds a write may wait for a peer that does not read before the peer is dropped");
    seconds("--greeting-timeout", config.greetingTimeout, "Seconds a joiner has to take its greeting");
    limit("--max-queued", config.maxQueuedBytes, "Bytes queued for one peer before it is dropped", 1e9);
    limit("--send-buffer", config.socketSendBuffer,
          "The kernel's send buffer per connection in bytes (0: the system's)", 1e8);
    limit("--frames-per-second", config.framesPerSecond,
          "Frames one connection may send a second (bursts of 5 s of it); sustained excess drops it", 1e6);
    limit("--bytes-per-second", config.bytesPerSecond,
          "Bytes one connection may send a second (bursts of 5 s of it); sustained excess drops it", 1e9);
    limit("--address-connections", address.connections, "Connections at once from one address", 1e6);
    limit("--address-pending", address.pending, "Connections owing their hello from one address", 1e6);
    limit("--address-connect-rate", address.connectsPerSecond,
          "New connections a second from one address (bursts of twice as many)", 1e6);
    limit("--address-joins", address.joinsPerMinute, "Joins a minute from one address", 1e6);
    limit("--address-chat", address.chatLines, "Chat lines in 5 s from all players of one address", 1e6);
    limit("--address-fellings", address.fellings, "Fellings in 10 s from all players of one address", 1e6);
    limit("--ban-after", address.offences,
          "Offences in a minute (refused connections, broken rules) that ban an address", 1e6);
    seconds("--ban", address.ban, "Seconds of an address's first ban; each later one doubles");
    seconds("--max-ban", address.maxBan, "Seconds of the longest ban");
    app.add_option(
           "--exempt", address.exempt,
           "Addresses or ranges (ADDRESS/BITS) held to none of the address limits, e.g. a local bot farm")
        ->delimiter(',')
        ->check(
            [](const std::string& value) {
                return AddressLimits::isRange(value) ? std::string()
                                                     : "not an address or range: '" + value + "'";
            },
            "ADDRESS[/BITS]")
        ->group("Limits");
    limit("--roster-rate", config.rosterRate,
          "Joins and quits a second told at once; beyond, they are told in batches once a second", 1e6);
    app.add_option(
           "--metrics", config.metrics,
           "HOST:PORT on which GET /metrics serves the server's figures to Prometheus (default: none)")
        ->check(
            [](const std::string& value) {
                // The same parser MetricsEndpoint::start() applies to its address, so a malformed
                // one is reported here with the same reason. Only the form is checked; whether the
                // port can be bound shows later.
                std::string why;
                return MetricsEndpoint::parseAddress(value, why) ? std::string() : why;
            },
            "HOST:PORT");
    app.add_option("--log-file", config.logFile, "Write the log to this file instead of the standard output")
        ->group("Log");
    // The config holds bytes and the option takes MiB, with fractions: 1.5 becomes 1572864 bytes
    // when converted back below.
    double logMegabytes = static_cast<double>(config.logLimits.maxBytes) / (1 << 20);
    app.add_option("--log-max-mb", logMegabytes,
                   "The log's bound in MiB (0: none); a log file is rotated to FILE.1 at half of it")
        ->check(CLI::Range(0.0, 1e7))
        ->capture_default_str()
        ->group("Log");
    app.add_option("--log-rate", config.logLimits.perSecond,
                   "Lines the log takes a second; the rest are counted")
        ->check(CLI::Range(1u, 1'000'000u))
        ->capture_default_str()
        ->group("Log");
    app.add_option("--log-per-address", config.logLimits.perAddress,
                   "Lines of one kind about one address in 10 s before the rest are summarised")
        ->check(CLI::Range(1u, 1'000'000u))
        ->capture_default_str()
        ->group("Log");

    try {
        // Help and version requests also arrive as a ParseError; app.exit() prints the fitting
        // text to `out` or `err` and returns 0 for those two.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help and version end well; any bad command line ends with 1, as
        // an address or world file that cannot be used does.
        return app.exit(error, out, err) == 0 ? 0 : 1;
    }
    // Depends on two options, so it has to wait until both have their final values. The default of
    // --db counts as well: --cluster alone fails unless that default already names a PostgreSQL
    // world.
    if (!config.cluster.empty() && !PostgresWorldStore::names(config.db)) {
        err << "--cluster needs a world that the servers share, --db postgresql://..., not '" << config.db
            << "'\n";
        return 1;
    }
    // Reached only when everything was accepted, so these four fields keep their old values after
    // a refused command line.
    config.port = static_cast<std::uint16_t>(port);
    config.interest = interest == "on";
    config.checks = checks == "on";
    config.logLimits.maxBytes = static_cast<std::uint64_t>(logMegabytes * (1 << 20));
    return std::nullopt;
}

// The order is the priority: the data directory first, then the installed layout, then the built
// one. An empty argument adds no places, so the list may be empty.
std::vector<std::filesystem::path> Options::mapCandidates(const std::filesystem::path& program,
                                                          const std::string& dataVariable) {
    const std::filesystem::path name = AssetFiles::map;
    std::vector<std::filesystem::path> candidates;
    if (!dataVariable.empty())
        candidates.push_back(std::filesystem::path(dataVariable) / name);
    if (!program.empty()) {
        // Up from the program's file to its directory, then to that directory's parent:
        // /opt/game/bin/server gives /opt/game, and so /opt/game/share/lumenfold and
        // /opt/game/assets.
        const std::filesystem::path prefix = program.parent_path().parent_path();
        candidates.push_back(prefix / "share" / "lumenfold" / name);
        candidates.push_back(prefix / "assets" / name);
    }
    return candidates;
}

std::string Options::findMap(const std::vector<std::filesystem::path>& candidates) {
    std::string looked;
    for (const auto& candidate : candidates) {
        // With an error_code, a place that cannot be examined counts as not found instead of
        // throwing, and the search goes on.
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate.string();
        // Collects the failed places for the message, with a comma before all but the first: 'a',
        // 'b'.
        looked += (looked.empty() ? "'" : ", '") + candidate.string() + "'";
    }
    // An empty list ends here too and reads "looked in no place".
    throw std::runtime_error("No map picture found (looked in " +
                             (looked.empty() ? std::string("no place") : looked) + "); name one with --map");
}

} // namespace LUM::Server
