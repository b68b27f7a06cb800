#include "tests/server/ServerHarness.hpp"

#include "server/PostgresWorldStore.hpp"
#include "world/AssetFiles.hpp"

#include <asio/post.hpp>
#include <cstdlib>
#include <filesystem>

namespace LUM::Server::Test {

using namespace std::chrono_literals;

ServerConfig ServerHarness::quickConfig() {
    ServerConfig config;
    config.helloTimeout = 2s;
    config.idleTimeout = 2s;
    config.sweepInterval = 20ms;
    // Several threads, so that every test also runs the relays across them.
    config.threads = 4;
    // Every move to everyone: the tests of interest management turn it on.
    config.interest = false;
    config.map = mapFile();
    // The tests of relaying put players anywhere and fell trees at once; the
    // tests of the world's checks turn them on.
    config.checks = false;
    // The tests' players all come from here; the attacks come from other loopback addresses.
    config.addressLimits.exempt = {"127.0.0.1"};
    // Joins and quits are told at once, in the order the tests expect them; the batch test slows it.
    config.rosterRate = 100'000;
    return config;
}

std::string ServerHarness::mapFile() {
    const char* dir = std::getenv("LUMENFOLD_ASSET_DIR");
    return (std::filesystem::path(dir != nullptr ? dir : "") / AssetFiles::map).string();
}

ServerHarness::ServerHarness(ServerConfig serverConfig) : config(std::move(serverConfig)) {
    config.bind = "127.0.0.1";
    config.port = 0;
    // A world the test shares between servers stays where the test put it.
    if (!PostgresWorldStore::names(config.db))
        config.db = dir.file("world.db");
    startServer();
}

ServerHarness::~ServerHarness() {
    stopServer();
}

void ServerHarness::startServer() {
    world = WorldStore::open(config.db);
    io = std::make_unique<asio::io_context>(1);
    server = std::make_unique<Server>(*io, config, *world, log);
    server->start();
    listeningPort = server->getPort();
    loop = std::thread([this] { io->run(); });
}

void ServerHarness::stopServer() {
    if (!server)
        return;
    asio::post(*io, [this] { server->stop(); });
    loop.join();
    server.reset();
    io.reset();
    world.reset();
}

void ServerHarness::restart() {
    stopServer();
    startServer();
}

std::string ServerHarness::stop() {
    stopServer();
    return log.str();
}

} // namespace LUM::Server::Test
