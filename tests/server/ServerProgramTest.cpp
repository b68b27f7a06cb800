#include "network/Messages.hpp"
#include "server/SqliteWorldStore.hpp"
#include "tests/server/TempDir.hpp"
#include "tests/server/TestClient.hpp"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace LUM::Server;
using namespace LUM::Server::Test;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// The lumenfold-server program, run as an operator would, with its output on pipes.
class Program final {
public:
    explicit Program(const std::vector<std::string>& args) {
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
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        stdoutFd = out[0];
        stderrFd = err[0];
    }
    ~Program() {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(stdoutFd);
        close(stderrFd);
    }

    // Reads standard output until a line contains `text`; returns the rest of
    // that line after it, or nothing when the time runs out.
    std::optional<std::string> waitForLine(const std::string& text, std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            for (std::size_t end; (end = out.find('\n', scanned)) != std::string::npos; scanned = end + 1) {
                const std::string line = out.substr(scanned, end - scanned);
                if (const auto at = line.find(text); at != std::string::npos) {
                    scanned = end + 1;
                    return line.substr(at + text.size());
                }
            }
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= 0s ||
                !read(stdoutFd, out, std::chrono::duration_cast<std::chrono::milliseconds>(left)))
                return std::nullopt;
        }
    }

    // Waits for the program to end and returns its exit status (-1 when it had to be killed).
    int wait(std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return -1;
            read(stdoutFd, out, 20ms);
            read(stderrFd, err, 0ms);
        }
        exited = true;
        while (read(stdoutFd, out, 0ms)) {
        }
        while (read(stderrFd, err, 0ms)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void signal(int number) { kill(pid, number); }
    [[nodiscard]] const std::string& getOut() const { return out; }
    [[nodiscard]] const std::string& getErr() const { return err; }

private:
    static bool read(int fd, std::string& into, std::chrono::milliseconds timeout) {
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

    pid_t pid = -1;
    bool exited = false;
    int stdoutFd = -1, stderrFd = -1;
    std::string out, err;
    std::size_t scanned = 0;
};

} // namespace

TEST(ServerProgram, SignalsEndItCleanlyWithTheWorldFileIntact) {
    TempDir dir;
    const auto db = dir.file("world.db");
    for (const int signal : {SIGTERM, SIGINT}) {
        // Fellings at once, which the checks would refuse.
        Program server({"--port", "0", "--db", db, "--checks", "off"});
        const auto listening = server.waitForLine("Listening on 127.0.0.1:");
        ASSERT_TRUE(listening) << server.getOut() << server.getErr();
        const auto port = static_cast<std::uint16_t>(std::stoi(*listening));
        {
            TestClient ann(port);
            ann.join("Ann");
            ann.fell(signal == SIGTERM ? 11 : 12);
            ann.chat("bye");
            ASSERT_TRUE(server.waitForLine("Chat from Player 1 'Ann': bye"));
        }
        server.signal(signal);
        EXPECT_EQ(server.wait(), 0) << server.getErr();
        EXPECT_THAT(server.getOut(), HasSubstr("Server stopped"));
    }
    SqliteWorldStore world(db);
    EXPECT_THAT(world.getFelledTrees(), ElementsAre(11u, 12u));
}

TEST(ServerProgram, UnusableWorldFileOrAddressStopsWithStatusOne) {
    TempDir dir;
    const auto corrupt = dir.file("corrupt.db");
    std::ofstream(corrupt) << "this is no world file, only text that is long enough to be read";
    asio::io_context io;
    asio::ip::tcp::acceptor taken(io, {asio::ip::make_address("127.0.0.1"), 0});
    const std::string takenPort = std::to_string(taken.local_endpoint().port());

    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--port", "0", "--db", corrupt}, "World file '" + corrupt + "'"},
        {{"--port", "0", "--db", dir.file("missing/dir/world.db")},
         "World file '" + dir.file("missing/dir/world.db")},
        {{"--port", takenPort, "--db", dir.file("ok.db")}, "Cannot listen on 127.0.0.1:" + takenPort},
        {{"--port", "0", "--db", dir.file("ok.db"), "--metrics", "127.0.0.1:" + takenPort},
         "Cannot serve metrics on 127.0.0.1:" + takenPort},
        {{"--port", "0", "--db", dir.file("ok.db"), "--metrics", "nowhere:9100"}, "nowhere:9100"},
    };
    for (const auto& c : cases) {
        Program server(c.args);
        EXPECT_EQ(server.wait(), 1) << c.message;
        EXPECT_THAT(server.getErr(), HasSubstr(c.message));
    }
    // The damaged file was not replaced or emptied.
    std::ifstream again(corrupt);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}),
              "this is no world file, only text that is long enough to be read");
}

TEST(ServerProgram, LinksNoWindowGraphicsOrAudioLibrary) {
    const std::string path =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "lumenfold-server").string();
    FILE* pipe = popen(("ldd '" + path + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string libraries;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr)
        libraries += line;
    ASSERT_EQ(pclose(pipe), 0) << libraries;
    ASSERT_THAT(libraries, HasSubstr("libpng")) << "the map is read with libpng";
    for (const char* library : {"sfml-graphics", "sfml-window", "sfml-audio", "libGL", "libX11", "libopenal"})
        EXPECT_THAT(libraries, testing::Not(HasSubstr(library)));
}
