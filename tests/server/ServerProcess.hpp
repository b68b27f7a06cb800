// The lumenfold-server program, run as an operator would, with its output on
// pipes; killed with SIGKILL at the end of the test if it still runs.
#pragma once

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace LUM::Server::Test {

using namespace std::chrono_literals;

class ServerProcess final {
public:
    // `args` follow the program's name; the map is the build's.
    explicit ServerProcess(const std::vector<std::string>& args);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Reads standard output until a line contains `text`; returns the rest of
    // that line after it, or nothing when the time runs out.
    std::optional<std::string> waitForLine(const std::string& text, std::chrono::milliseconds timeout = 10s);
    // Waits for the program to end and returns its exit status (-1 when it had to be killed).
    int wait(std::chrono::milliseconds timeout = 10s);
    void signal(int number);
    [[nodiscard]] pid_t getPid() const { return pid; }
    [[nodiscard]] const std::string& getOut() const { return out; }
    [[nodiscard]] const std::string& getErr() const { return err; }

private:
    static bool read(int fd, std::string& into, std::chrono::milliseconds timeout);

    pid_t pid = -1;
    bool exited = false;
    int stdoutFd = -1, stderrFd = -1;
    std::string out, err;
    std::size_t scanned = 0;
};

} // namespace LUM::Server::Test
