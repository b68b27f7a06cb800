/*
 * Runs the server program as a child process and gathers its output through two pipes. Text moves
 * from the pipes into the strings only while waitForLine() or wait() runs, and waitForLine() takes
 * standard output alone. The child is reaped once, by wait() or else by the destructor.
 */
#include "tests/server/ServerProcess.hpp"

#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace LUM::Server::Test {

ServerProcess::ServerProcess(const std::vector<std::string>& args) {
    // The build puts every program beside this test's own.
    const std::string path =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "lumenfold-server").string();
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        throw std::runtime_error("pipe failed");
    pid = fork();
    if (pid == 0) {
        // The map picture lies with the build's assets, which a sanitizer tree shares with the
        // release tree rather than keeping its own beside the program.
        if (const char* assets = std::getenv("LUMENFOLD_ASSET_DIR"))
            setenv("LUMENFOLD_DATA", assets, 1);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Reached only when execv failed. The child is still a copy of the test then, and a plain
        // exit would run the test's exit handlers and flush its buffered output a second time.
        _exit(127);
    }
    // A pipe reports its end only when every write end is closed, so the parent must give up its
    // own copies.
    close(out[1]);
    close(err[1]);
    stdoutFd = out[0];
    stderrFd = err[0];
}
ServerProcess::~ServerProcess() {
    // Once the child is reaped its number may belong to another process, so it must not be
    // signalled any more.
    if (pid > 0 && !exited) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(stdoutFd);
    close(stderrFd);
}

std::optional<std::string> ServerProcess::waitForLine(const std::string& text,
                                                      std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Only whole lines are searched; a partial one waits for the next read. With "Port:
        // 5000\nCh" and the text "Port: ", this returns "5000" and leaves "Ch" for the next call,
        // which never sees the matched line again.
        for (std::size_t end; (end = out.find('\n', scanned)) != std::string::npos; scanned = end + 1) {
            const std::string line = out.substr(scanned, end - scanned);
            if (const auto at = line.find(text); at != std::string::npos) {
                scanned = end + 1;
                return line.substr(at + text.size());
            }
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= 0s || !read(stdoutFd, out, std::chrono::duration_cast<std::chrono::milliseconds>(left)))
            return std::nullopt;
    }
}

int ServerProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        // The child still runs in this case and the destructor kills it.
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        // Emptying both pipes while waiting keeps the child from blocking on a full one, which
        // would stop it from ever ending.
        read(stdoutFd, out, 20ms);
        read(stderrFd, err, 0ms);
    }
    exited = true;
    // The child may have written more just before it ended; the pipes still hold that.
    while (read(stdoutFd, out, 0ms)) {
    }
    while (read(stderrFd, err, 0ms)) {
    }
    // A death by signal is told as shells do: SIGKILL, number 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void ServerProcess::signal(int number) {
    kill(pid, number);
}

// False means that nothing was added, be it for the time limit, the end of the pipe or an error.
bool ServerProcess::read(int fd, std::string& into, std::chrono::milliseconds timeout) {
    pollfd poller{fd, POLLIN, 0};
    if (poll(&poller, 1, static_cast<int>(timeout.count())) <= 0)
        return false;
    char chunk[4096];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0)
        return false;
    into.append(chunk, static_cast<std::size_t>(got));
    return true;
}

} // namespace LUM::Server::Test
