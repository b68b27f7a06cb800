// A throwaway nats-server on a free port of 127.0.0.1, stopped with the test.
#pragma once

#include "tests/server/TempDir.hpp"

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace LUM::Server::Test {

class NatsServer final {
public:
    // Starts it and waits until it takes connections. Throws
    // std::runtime_error when nats-server is missing or does not start.
    NatsServer();
    ~NatsServer();
    NatsServer(const NatsServer&) = delete;
    NatsServer& operator=(const NatsServer&) = delete;

    // Stops it (SIGTERM) and waits until it is gone.
    void stop();
    // Starts it again on the same port, and waits until it takes connections.
    void start();
    [[nodiscard]] pid_t getPid() const { return pid; }
    [[nodiscard]] std::string getUrl() const { return "nats://127.0.0.1:" + std::to_string(port); }

private:
    TempDir dir;
    std::string program;
    std::uint16_t port = 0;
    pid_t pid = -1;
};

} // namespace LUM::Server::Test
