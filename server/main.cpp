// lumenfold-server: runs the game server until SIGINT or SIGTERM.

#include "server/Options.hpp"
#include "server/Server.hpp"
#include "server/WorldStore.hpp"

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <csignal>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    // A console or pipe that goes away must not take the world with it; the
    // sockets already send without raising the signal.
    std::signal(SIGPIPE, SIG_IGN);
    LUM::Server::ServerConfig config;
    if (const auto exitStatus = LUM::Server::Options::parse(argc, argv, config, std::cout, std::cerr))
        return *exitStatus;
    try {
        LUM::Server::WorldStore world(config.db);
        // This thread runs the loop of the first worker, the listener, the
        // signals and the world file; the server starts the other threads.
        asio::io_context io(1);
        LUM::Server::Server server(io, config, world, std::cout);
        asio::signal_set signals(io, SIGINT, SIGTERM);
        signals.async_wait([&](const std::error_code& error, int signal) {
            if (error)
                return;
            std::cout << (signal == SIGINT ? "SIGINT" : "SIGTERM") << ": shutting down" << std::endl;
            server.stop();
        });
        server.start();
        io.run();
    } catch (const std::exception& error) {
        std::cerr << "lumenfold-server: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
