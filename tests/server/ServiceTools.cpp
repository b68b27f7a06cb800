/*
 * Runs helper programs for tests and tells, over loopback TCP, whether a service is up. spawn
 * forks and returns at once, while runToEnd builds on it by waiting for the exit and quoting the
 * log through tail on failure. A caller that uses spawn directly must reap the process itself, and
 * can pass waitFor a condition built on accepts to learn when a service is ready. Nothing is kept
 * between calls: the caller holds the process id, the port and the log path.
 */
#include "tests/server/ServiceTools.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace LUM::Server::Test {

namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

// Binding to port 0 makes the kernel choose a free port, and getsockname reads the choice back.
// The socket is closed before the return so that a service can bind the number; nothing reserves
// it from then on.
std::uint16_t freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            close(fd);
        throw std::runtime_error("no free port on 127.0.0.1");
    }
    close(fd);
    return ntohs(address.sin_port);
}

bool accepts(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    const bool connected =
        fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        close(fd);
    return connected;
}

std::string findProgram(const std::string& name, const std::vector<std::string>& folders,
                        const std::string& package) {
    // The given folders go ahead of the PATH entries, so a program found in both is taken from the
    // folder.
    std::vector<std::string> places = folders;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream parts(path);
        for (std::string part; std::getline(parts, part, ':');)
            places.push_back(part);
    }
    for (const std::string& folder : places) {
        const std::string candidate = (std::filesystem::path(folder) / name).string();
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    throw std::runtime_error("'" + name + "' is not installed (the Debian package " + package +
                             " has it; scripts/setup installs it)");
}

std::pair<uid_t, gid_t> unprivilegedUser() {
    const passwd* user = getpwnam("nobody");
    if (user == nullptr)
        throw std::runtime_error("there is no user 'nobody' to run the test's services as");
    return {user->pw_uid, user->pw_gid};
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& log, bool unprivileged) {
    // Without root there is no user to switch to, so the flag then changes nothing. The lookup
    // happens before the fork so that a missing user throws in the parent, where the test can
    // report it.
    const bool drop = unprivileged && geteuid() == 0;
    const auto [uid, gid] = drop ? unprivilegedUser() : std::pair<uid_t, gid_t>{0, 0};
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The log is opened before the privileges are dropped: the descriptor stays usable even
        // where the new user could not open the file.
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
            close(out);
        }
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, 0);
        // Its own process group: a test that dies leaves no service behind it
        // in the terminal's group, and a stop reaches the service's children.
        setpgid(0, 0);
        // The order matters: once setuid has given up root, setgroups and setgid would be refused.
        // If a step fails the child exits with 126 and never runs the program as root.
        if (drop && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
            _exit(126);
        // execv needs a null-terminated array and does not search the PATH, so argv[0] must be a
        // path such as findProgram returns. The _exit below is reached only when execv fails, and
        // skips the exit handlers inherited from the parent.
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void runToEnd(const std::vector<std::string>& argv, const std::string& log, bool unprivileged) {
    const pid_t pid = spawn(argv, log, unprivileged);
    int status = 0;
    waitpid(pid, &status, 0);
    // The number in the message is the raw wait status, not the exit code: on Linux, a child that
    // ends with 127 shows as 32512 (127 * 256).
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[0] + " failed (status " + std::to_string(status) + "):\n" + tail(log));
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so even a zero timeout checks it once, and a last
    // check follows the final sleep.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string tail(const std::string& log) {
    std::ifstream file(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    std::string result;
    // With 25 lines this starts at index 5. The size is compared first because the subtraction is
    // unsigned and would wrap for a log of fewer than 20 lines.
    for (std::size_t i = lines.size() > 20 ? lines.size() - 20 : 0; i < lines.size(); ++i)
        result += lines[i] + "\n";
    return result;
}

} // namespace LUM::Server::Test
