/*
 * Runs the built server program in a process of its own and judges it from outside: by its exit
 * status, its printed lines, the files it leaves, its process name and the libraries it links.
 * Port 0 lets the system pick a free port, which the signal test reads from the "Listening" line
 * before its client connects.
 */
#include "network/Messages.hpp"
#include "server/SqliteWorldStore.hpp"
#include "tests/server/ServerProcess.hpp"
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

TEST(ServerProgram, SignalsEndItCleanlyWithTheWorldFileIntact) {
    TempDir dir;
    const auto db = dir.file("world.db");
    // Both rounds use one world file, so the second also shows that the server can open what the
    // first left behind.
    for (const int signal : {SIGTERM, SIGINT}) {
        // Fellings at once, which the checks would refuse.
        ServerProcess server({"--port", "0", "--db", db, "--checks", "off"});
        const auto listening = server.waitForLine("Listening on 127.0.0.1:");
        ASSERT_TRUE(listening) << server.getOut() << server.getErr();
        const auto port = static_cast<std::uint16_t>(std::stoi(*listening));
        {
            TestClient ann(port);
            ann.join("Ann");
            ann.fell(signal == SIGTERM ? 11 : 12);
            ann.chat("bye");
            // The chat follows the felling on the same connection, so its line in the output shows
            // that the server has got past the felling. A signal sent without waiting could come
            // before it.
            ASSERT_TRUE(server.waitForLine("Chat from Player 1 'Ann': bye"));
        }
        server.signal(signal);
        // Status 0 means that the program handled the signal and ended by itself; killed by
        // SIGTERM, number 15, it would give 143.
        EXPECT_EQ(server.wait(), 0) << server.getErr();
        EXPECT_THAT(server.getOut(), HasSubstr("Server stopped"));
    }
    SqliteWorldStore world(db);
    EXPECT_THAT(world.getFelledTrees(), ElementsAre(11u, 12u));
}

// An operator finds the server with ps, top or pkill by its name, whatever it did to start.
TEST(ServerProgram, RunsUnderItsOwnName) {
    TempDir dir;
    ServerProcess server({"--port", "0", "--db", dir.file("world.db")});
    // Until the child has started the server program it still bears the test's own name, so the
    // name is read only after this line appears.
    ASSERT_TRUE(server.waitForLine("Listening on 127.0.0.1:")) << server.getOut() << server.getErr();
    std::ifstream comm("/proc/" + std::to_string(server.getPid()) + "/comm");
    std::string name;
    std::getline(comm, name);
    // The kernel keeps the first 15 characters of a program's name.
    EXPECT_EQ(name, std::string("lumenfold-server").substr(0, 15));
}

TEST(ServerProgram, UnusableWorldFileOrAddressStopsWithStatusOne) {
    TempDir dir;
    const auto corrupt = dir.file("corrupt.db");
    std::ofstream(corrupt) << "this is no world file, only text that is long enough to be read";
    asio::io_context io;
    // Listens until the test ends, so its port stays taken for every case below.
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
    // Status 1 also sets a refusal apart from a program that could not be started, 127, and from
    // one that still runs when the time is up, -1.
    for (const auto& c : cases) {
        ServerProcess server(c.args);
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
    // ldd also lists what the libraries themselves need, so a graphics library pulled in by
    // another one would show up too.
    FILE* pipe = popen(("ldd '" + path + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string libraries;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr)
        libraries += line;
    ASSERT_EQ(pclose(pipe), 0) << libraries;
    // Shows that the list was really read: on empty text the checks for absent libraries below
    // would all pass.
    ASSERT_THAT(libraries, HasSubstr("libpng")) << "the map is read with libpng";
    for (const char* library : {"sfml-graphics", "sfml-window", "sfml-audio", "libGL", "libX11", "libopenal"})
        EXPECT_THAT(libraries, testing::Not(HasSubstr(library)));
}
