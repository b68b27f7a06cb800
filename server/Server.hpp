// The game server's event loop: accepts connections, turns hellos into
// players, relays what players say to each other, keeps felled trees in the
// world file, and ends peers that fall silent or break the rules. Everything
// runs on the thread that runs the io_context; frames queued during one turn
// of the loop go out in one write per recipient at the end of it, and under
// load flushes are spaced so that each write carries many frames.
#pragma once

#include "server/ServerConfig.hpp"
#include "server/Session.hpp"
#include "server/WorldStore.hpp"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

namespace LUM::Server {

class Server final : private SessionOwner {
public:
    // `world` and `log` must outlive the server; lines for the operator go to `log`.
    Server(asio::io_context& io, ServerConfig config, WorldStore& world, std::ostream& log);
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts accepting. Throws std::runtime_error naming the address
    // when it cannot listen there.
    void start();
    // Closes the listener and every connection; io_context::run then returns.
    void stop();

    // The port listened on, the one the system picked when the config said 0.
    [[nodiscard]] std::uint16_t getPort() const { return port; }
    [[nodiscard]] std::size_t getPlayerCount() const { return players.size(); }

private:
    void acceptNext();
    void sweep();
    void scheduleSweep();
    void scheduleFlush();
    void flushAll();
    void deliverRelayed();

    void onFrame(Session& session, Network::Packet& packet) override;
    void onEnded(Session& session, const std::string& reason, bool byPeer) override;
    void onQueued(Session& session) override;

    void handleHello(Session& session, const std::string& name);
    void refuse(Session& session, const std::string& name, int result, const char* why);
    void relayMove(Session& session, const Vesk::Math::Vector3& position, const Vesk::Math::Vector3& speed);
    void relayChat(Session& session, const std::string& text);
    void relayEntityMessage(Session& session, std::uint32_t entity, const std::string& name);
    void leave(Session& session, const std::string& how);
    void broadcast(const std::string& frame, Session* except);
    void erase(Session& session);
    [[nodiscard]] std::string describe(const Session& session) const;
    void print(const std::string& line);

    asio::io_context& io;
    ServerConfig config;
    WorldStore& world;
    std::ostream& log;
    asio::ip::tcp::acceptor acceptor;
    asio::steady_timer sweepTimer;
    asio::steady_timer acceptRetry;
    std::uint16_t port = 0;
    bool running = false;

    std::uint64_t nextSessionId = 1;
    // Player numbers count up and are never reused while the server runs.
    std::uint32_t nextNumber = 1;
    std::map<std::uint64_t, std::shared_ptr<Session>> sessions;
    // Accepted players in the order they joined, which is also number order;
    // a vector, because every relay walks it.
    std::vector<Session*> players;
    std::unordered_map<std::string, std::uint32_t> takenNames;
    std::vector<std::shared_ptr<Session>> dirty;
    // Frames for every player, queued since the last flush.
    std::string relayed;
    bool flushScheduled = false;
    Session::Clock::time_point lastFlush{};
    asio::steady_timer flushTimer;
};

} // namespace LUM::Server
