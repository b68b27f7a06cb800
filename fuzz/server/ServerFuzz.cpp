// Fuzz target. A live Server, on one thread that this program drives, with a scratch world file and
// one listening player; connections are socket pairs that the server adopts, so that no TCP handshake
// sets the pace. Each input is sent twice: as the raw bytes of a fresh connection, cut into
// frames as the server cuts them (hellos, frame limits, CRC failures); and as records (channel byte,
// length byte, payload) that a second connection, which has joined, sends as frames with their CRC
// right, so that the fuzzer reaches every message handler without forging CRCs. The input is done
// when the server has hung up on both. A crash, a sanitizer report or a hang is a finding.
#include "network/Messages.hpp"
#include "server/Server.hpp"
#include "server/WorldStore.hpp"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using asio::ip::tcp;
using LUM::Network::Packet;

std::string frame(Packet packet) {
    packet.computeCrc();
    return packet.serialize();
}

// A scratch world file and the server on it; renewed when the input has felled enough trees that
// every greeting would grow.
class LiveServer final {
public:
    LiveServer() {
        // In memory where the system offers it: the world file syncs every felled tree to disk,
        // which would otherwise set the pace.
        std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        pattern += "/lumenfold-server-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        dir = pattern;
        open();
    }
    ~LiveServer() {
        close();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // The operator's log of the last input only, so that a long run does not pile it up.
    void forgetLog() { log.str({}); }

    void renewIfCrowded() {
        if (world->getFelledTrees().size() < 100)
            return;
        close();
        std::filesystem::remove(dir + "/world.db");
        open();
    }

    asio::io_context io{1};
    std::unique_ptr<tcp::socket> listener;

    // Runs the server's loop and empties the listener's socket, until `done` or a time limit.
    template <typename Done> void runUntil(Done&& done) {
        for (int turn = 0; turn < 200'000 && !done(); ++turn) {
            if (io.poll() == 0)
                io.run_one_for(std::chrono::microseconds(200));
            drain(*listener);
        }
    }

    // Reads what is there; true once the peer has hung up.
    static bool drain(tcp::socket& socket) {
        char chunk[65536];
        for (;;) {
            std::error_code error;
            socket.read_some(asio::buffer(chunk), error);
            if (error == asio::error::would_block || error == asio::error::try_again)
                return false;
            if (error)
                return true;
        }
    }

    // The client's end of a new connection that the server serves.
    std::unique_ptr<tcp::socket> connect() {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
            std::perror("socketpair");
            std::abort();
        }
        tcp::socket served(io);
        served.assign(tcp::v4(), ends[0]);
        server->adopt(std::move(served));
        auto socket = std::make_unique<tcp::socket>(io);
        socket->assign(tcp::v4(), ends[1]);
        return socket;
    }

private:
    void open() {
        LUM::Server::ServerConfig config;
        config.port = 0;
        config.db = dir + "/world.db";
        // The build's map; a fuzzer started elsewhere names the asset folder in LUMENFOLD_ASSET_DIR.
        const char* assets = std::getenv("LUMENFOLD_ASSET_DIR");
        config.map =
            std::string(assets != nullptr ? assets : LUMENFOLD_DEFAULT_ASSET_DIR) + "/Example Chunk.png";
        config.threads = 1;
        config.maxPlayers = 8;
        config.idleTimeout = std::chrono::hours(1);
        // Every frame out at the end of its turn: spacing would only make each input slower.
        config.flushIntervalPerPlayer = {};
        config.minFlushInterval = {};
        config.maxFlushInterval = {};
        world = LUM::Server::WorldStore::open(config.db);
        server = std::make_unique<LUM::Server::Server>(io, config, *world, log);
        server->start();
        listener = connect();
        asio::write(*listener, asio::buffer(frame(LUM::Network::Messages::hello("Listener"))));
        listener->non_blocking(true);
        runUntil([this] { return server->getPlayerCount() == 1; });
        if (server->getPlayerCount() != 1) {
            std::fprintf(stderr, "The listening player was not accepted\n");
            std::abort();
        }
    }

    void close() {
        listener.reset();
        server->stop();
        io.restart();
        io.run();
        io.restart();
        server.reset();
        world.reset();
        log.str({});
    }

    std::string dir;
    std::ostringstream log;
    std::unique_ptr<LUM::Server::WorldStore> world;
    std::unique_ptr<LUM::Server::Server> server;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static LiveServer live;
    live.renewIfCrowded();
    live.forgetLog();

    std::string records = frame(LUM::Network::Messages::hello("Fuzzer"));
    for (std::size_t at = 0; at + 2 <= size;) {
        Packet packet;
        packet.setChannel(data[at]);
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        for (std::size_t i = 0; i < length; ++i)
            packet << data[at + 2 + i];
        at += 2 + length;
        records += frame(std::move(packet));
    }

    auto raw = live.connect();
    auto player = live.connect();
    std::error_code ignored;
    asio::write(*raw, asio::buffer(data, size), ignored);
    asio::write(*player, asio::buffer(records), ignored);
    // Hanging up after the last byte: the server reads everything, then the end.
    raw->shutdown(tcp::socket::shutdown_send, ignored);
    player->shutdown(tcp::socket::shutdown_send, ignored);
    raw->non_blocking(true);
    player->non_blocking(true);
    bool rawDone = false, playerDone = false;
    live.runUntil([&] {
        rawDone = rawDone || LiveServer::drain(*raw);
        playerDone = playerDone || LiveServer::drain(*player);
        return rawDone && playerDone;
    });
    if (!rawDone || !playerDone) {
        std::fprintf(stderr, "The server did not hang up on a peer that had hung up\n");
        std::abort();
    }
    return 0;
}
