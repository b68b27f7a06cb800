// A real server on a loopback port the system picks, running its event loop
// on a thread of its own (and three more threads of its pool), with a world
// file in a fresh directory. Times are short so that tests never wait for the
// operator-sized ones.
#pragma once

#include "server/Server.hpp"
#include "server/ServerConfig.hpp"
#include "server/WorldStore.hpp"
#include "tests/server/TempDir.hpp"

#include <asio/io_context.hpp>
#include <memory>
#include <sstream>
#include <thread>

namespace LUM::Server::Test {

class ServerHarness final {
public:
    // The config's bind, port and db are replaced by loopback, 0 and the temporary world file
    // (a PostgreSQL db is kept).
    explicit ServerHarness(ServerConfig config = quickConfig());
    ~ServerHarness();
    ServerHarness(const ServerHarness&) = delete;
    ServerHarness& operator=(const ServerHarness&) = delete;

    [[nodiscard]] static ServerConfig quickConfig();
    // The map the asset tool made for the build.
    [[nodiscard]] static std::string mapFile();

    [[nodiscard]] std::uint16_t port() const { return listeningPort; }
    // Where the figures are served, when the config asked for them (0 when not).
    [[nodiscard]] std::uint16_t metricsPort() const { return server ? server->getMetricsPort() : 0; }
    [[nodiscard]] const std::string& worldFile() const { return config.db; }
    // Stops the server and starts a new one on the same world file (on a new port).
    void restart();
    // Stops the server; returns every line it printed.
    std::string stop();

private:
    void startServer();
    void stopServer();

    TempDir dir;
    ServerConfig config;
    std::ostringstream log;
    std::unique_ptr<WorldStore> world;
    std::unique_ptr<asio::io_context> io;
    std::unique_ptr<Server> server;
    std::thread loop;
    std::uint16_t listeningPort = 0;
};

} // namespace LUM::Server::Test
