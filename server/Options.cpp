#include "server/Options.hpp"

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

std::optional<int> Options::parse(int argc, const char* const* argv, ServerConfig& config, std::ostream& out,
                                  std::ostream& err) {
    CLI::App app{"Lumenfold game server: relays players, movements and chat, and keeps the felled trees."};
    app.set_version_flag("--version", std::string("lumenfold-server ") + LUMENFOLD_VERSION);

    unsigned port = config.port;
    app.add_option("--port", port, "TCP port to listen on (0 lets the system pick one)")
        ->check(CLI::Range(0u, 65535u))
        ->capture_default_str();
    app.add_option("--bind", config.bind, "Address to listen on; 0.0.0.0 lets other machines in")
        ->check(
            [](const std::string& value) -> std::string {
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
    app.add_option("--max-players", config.maxPlayers, "Players allowed at once")
        ->check(CLI::Range(1u, 100000u))
        ->capture_default_str();

    config.threads = std::max(1u, std::thread::hardware_concurrency());
    app.add_option("--threads", config.threads, "Threads that read, relay and write (default: one per core)")
        ->check(CLI::Range(1u, 1024u))
        ->capture_default_str();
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

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error, out, err);
    }
    config.port = static_cast<std::uint16_t>(port);
    config.interest = interest == "on";
    config.checks = checks == "on";
    return std::nullopt;
}

std::vector<std::filesystem::path> Options::mapCandidates(const std::filesystem::path& program,
                                                          const std::string& dataVariable) {
    const std::filesystem::path name = AssetFiles::map;
    std::vector<std::filesystem::path> candidates;
    if (!dataVariable.empty())
        candidates.push_back(std::filesystem::path(dataVariable) / name);
    if (!program.empty()) {
        const std::filesystem::path prefix = program.parent_path().parent_path();
        candidates.push_back(prefix / "share" / "lumenfold" / name);
        candidates.push_back(prefix / "assets" / name);
    }
    return candidates;
}

std::string Options::findMap(const std::vector<std::filesystem::path>& candidates) {
    std::string looked;
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate.string();
        looked += (looked.empty() ? "'" : ", '") + candidate.string() + "'";
    }
    throw std::runtime_error("No map picture found (looked in " +
                             (looked.empty() ? std::string("no place") : looked) + "); name one with --map");
}

} // namespace LUM::Server
