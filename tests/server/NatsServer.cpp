/*
 * Runs nats-server as a child process and controls it by signals. The program and port are chosen
 * once, so a stop() followed by start() comes back at the same URL. A pid of -1 means that there
 * is no child to signal or reap.
 */
#include "tests/server/NatsServer.hpp"

#include "tests/server/ServiceTools.hpp"

#include <csignal>
#include <stdexcept>
#include <sys/wait.h>

namespace LUM::Server::Test {

using namespace std::chrono_literals;

NatsServer::NatsServer()
    : program(findProgram("nats-server", {"/usr/sbin", "/usr/bin"}, "nats-server")), port(freePort()) {
    start();
}

NatsServer::~NatsServer() {
    stop();
}

void NatsServer::start() {
    const std::string log = dir.file("nats.log");
    pid = spawn({program, "-a", "127.0.0.1", "-p", std::to_string(port)}, log, true);
    const bool up = waitFor(
        [this] {
            int status = 0;
            // A child that has already exited ends the wait early. It is reaped here, so its pid
            // is dropped lest stop() signal a process that reuses the number.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return true;
            }
            return accepts(port);
        },
        10s);
    if (pid < 0 || !up) {
        // When the constructor throws, the destructor does not run, so a child that is still alive
        // must be stopped here.
        stop();
        throw std::runtime_error("nats-server did not start on port " + std::to_string(port) + ":\n" +
                                 tail(log));
    }
}

void NatsServer::stop() {
    if (pid < 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    if (!waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10s)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    pid = -1;
}

} // namespace LUM::Server::Test
