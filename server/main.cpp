// lumenfold-server: runs the game server until SIGINT or SIGTERM.

#include "server/Options.hpp"
#include "server/Server.hpp"
#include "server/WorldStore.hpp"

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#endif

int main(int argc, char** argv) {
    // A console or pipe that goes away must not take the world with it; the
    // sockets already send without raising the signal.
    std::signal(SIGPIPE, SIG_IGN);
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Each thread's allocator cache keeps blocks that no trim can reach, and
    // after a crowd has left they pin pages all over the heap: with one per
    // thread the memory of 3,000 players that left stayed at four times the
    // empty server's. The relay path allocates little, so the caches buy
    // nothing measurable; they can only be turned off before the program
    // starts, so it starts again once with them off, unless the operator
    // chose the allocator's settings.
    if (std::getenv("GLIBC_TUNABLES") == nullptr &&
        setenv("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0", 1) == 0) {
        // Started by its file's own name: through /proc/self/exe the process
        // would be called "exe", and ps, top and pkill would not find it. A
        // file replaced since it started is still reached through /proc.
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        const bool named = !error && std::filesystem::is_regular_file(self, error);
        execv(named ? self.c_str() : "/proc/self/exe", argv);
    }
#endif
#if defined(__GLIBC__)
    // The allocator would give each thread a heap of its own, and the free
    // blocks that players who left held stay resident in each of them. The
    // relay path allocates little beyond what the per-thread caches serve, so
    // two heaps are enough; MALLOC_ARENA_MAX still decides when it is set.
    if (std::getenv("MALLOC_ARENA_MAX") == nullptr)
        mallopt(M_ARENA_MAX, 2);
#endif
    LUM::Server::ServerConfig config;
    if (const auto exitStatus = LUM::Server::Options::parse(argc, argv, config, std::cout, std::cerr))
        return *exitStatus;
    try {
        if (config.map.empty()) {
            std::error_code error;
            const char* data = std::getenv("LUMENFOLD_DATA");
            config.map = LUM::Server::Options::findMap(LUM::Server::Options::mapCandidates(
                std::filesystem::read_symlink("/proc/self/exe", error), data != nullptr ? data : ""));
        }
        const auto world = LUM::Server::WorldStore::open(config.db);
        // This thread runs the loop of the first worker, the listener, the
        // signals and the world store; the server starts the other threads.
        asio::io_context io(1);
        LUM::Server::Server server(io, config, *world, std::cout);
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
