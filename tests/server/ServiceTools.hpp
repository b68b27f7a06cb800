// What the tests that start their own NATS and PostgreSQL share: a free port,
// finding a program, running one (as an unprivileged user when the tests run
// as root, since PostgreSQL refuses to run as root), and waiting for a state.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace LUM::Server::Test {

// A TCP port on 127.0.0.1 that nothing listened on a moment ago.
[[nodiscard]] std::uint16_t freePort();
// The program's path: the first of `folders` that holds it, else the PATH's.
// Throws std::runtime_error saying what to install when there is none.
[[nodiscard]] std::string findProgram(const std::string& name, const std::vector<std::string>& folders,
                                      const std::string& package);
// Starts `argv` with its output appended to `log`; `unprivileged` runs it as
// `nobody` when this process is root. Returns its process id.
pid_t spawn(const std::vector<std::string>& argv, const std::string& log, bool unprivileged);
// Runs `argv` to its end; throws std::runtime_error with the end of `log` when it fails.
void runToEnd(const std::vector<std::string>& argv, const std::string& log, bool unprivileged);
// The user id and group id `unprivileged` programs run as.
[[nodiscard]] std::pair<uid_t, gid_t> unprivilegedUser();
// Polls `done` until it holds or `timeout` passes; returns whether it held.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);
// Whether something accepts TCP connections on 127.0.0.1:port.
[[nodiscard]] bool accepts(std::uint16_t port);
// The last lines of a log, for a failure's message.
[[nodiscard]] std::string tail(const std::string& log);

} // namespace LUM::Server::Test
