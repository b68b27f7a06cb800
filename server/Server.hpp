// The game server: accepts connections, turns hellos into players, relays what
// players say to each other, checks and keeps what they change in the world
// (GameWorld), and ends peers that fall silent or break the rules.
//
// Threads. Each connection is pinned to one worker of a pool (config.threads,
// the first on the loop the server is given), which reads it, relays what it
// sends, and writes what others queued for it. What a worker's players relay
// is handed out by the same thread at the end of a turn of its loop (spaced a
// little under load): its own players' share into their queues at once, the
// rest in one parcel per other worker, which that worker queues itself. So a
// queue is appended to by its own thread (joins, quits and greetings aside),
// and a player hears another's frames in the order they were sent. Joins and
// quits take the player table alone; a quit first hands out what the player
// relayed and then travels behind it the same way, so each player's join
// reaches the others before any of its frames and its quit after them; a
// newcomer's greeting matches what it hears next. The world file is written
// on the given loop only.
//
// Interest. With config.interest, a move reaches players in view at once, a
// change of speed those a little beyond at once, and the rest of the moves
// reach the others coalesced at lower rates (see ServerConfig); a spatial
// grid finds who is in view, so a move costs what its audience costs. Joins,
// quits, chat and felled trees reach everyone.
//
// Cluster. With config.cluster, the server is one of several that serve one
// world (Cluster.cpp): what its players do also goes on the bus, and what the
// others' players do comes from it and is relayed to its players as their
// own would be, with the same bands; names and player numbers are the
// shared store's, and a change is refused while the bus or the store is away.
#pragma once

#include "server/AddressLimits.hpp"
#include "server/BlockPool.hpp"
#include "server/ClusterLink.hpp"
#include "server/FairSharedMutex.hpp"
#include "server/GameWorld.hpp"
#include "server/InterestGrid.hpp"
#include "server/Log.hpp"
#include "server/Metrics.hpp"
#include "server/MetricsEndpoint.hpp"
#include "server/PlayerRecord.hpp"
#include "server/PlayerSpot.hpp"
#include "server/Protocol.hpp"
#include "server/ServerConfig.hpp"
#include "server/ServerMap.hpp"
#include "server/Session.hpp"
#include "server/Worker.hpp"
#include "server/WorldStore.hpp"

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace LUM::Server {

class Server final : private SessionOwner, private ClusterOwner {
public:
    // `world` and `log` must outlive the server; lines for the operator go to
    // `log` (or the config's log file), from a thread of their own. The caller
    // runs `io`; the server starts and ends its other threads.
    Server(asio::io_context& io, ServerConfig config, WorldStore& world, std::ostream& log);
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts accepting. Throws std::runtime_error naming the address
    // when it cannot listen there.
    void start();
    // On `io`'s thread: closes the listener and every connection and ends the
    // other threads; io_context::run then returns once the world file has
    // every felled tree.
    void stop();

    // On `io`'s thread, once started: serves a connection made elsewhere (one
    // end of a socket pair, which spares a fuzzer the TCP handshake) as if it
    // had been accepted. The socket must belong to `io`; it runs on the first thread.
    void adopt(asio::ip::tcp::socket socket);

    // The port listened on, the one the system picked when the config said 0.
    [[nodiscard]] std::uint16_t getPort() const { return port; }
    [[nodiscard]] std::size_t getPlayerCount() const { return playerCount.load(); }
    // The operator's log; what the world's checks refuse goes to its `refusal`.
    [[nodiscard]] Log& getLog() { return log; }
    // The port the figures are served on (see --metrics), 0 when they are not.
    [[nodiscard]] std::uint16_t getMetricsPort() const {
        return metricsEndpoint ? metricsEndpoint->getPort() : 0;
    }

private:
    enum class Band { Near, Far, Distant };

    void acceptNext();
    // `limited`: held to the accept rate and the limits of its address.
    void admit(asio::ip::tcp::socket socket, unsigned worker, bool limited = true);
    // Whether a connection from `address` may open now; logs and counts the refusal when not.
    bool mayConnect(const asio::ip::address& address, const std::string& peer);
    // Counts an offence against the session's address, banning it when that earned a ban.
    void offence(const asio::ip::address& address, const std::string& cause);
    void handshakeOver(Session& session);
    // On `io`: runs `then` once `interval` has passed, unless the server stopped.
    void after(asio::steady_timer& timer, std::chrono::milliseconds interval, void (Server::*then)());
    void sweep();
    void scheduleTrim();
    void trim();
    void scheduleSweep();
    void scheduleInterestTick(Worker& worker, asio::steady_timer& timer);
    void interestTick(Worker& worker);

    void onFrame(Session& session, Network::Packet& packet) override;
    void onEnded(Session& session, const std::string& reason, bool byPeer) override;
    void onQueued(Session& session) override;

    // Cluster.cpp: the other servers of the world and their players. The
    // bus's calls are handed to the worker of the player they are about, so
    // that each remote player's frames keep their order.
    void startCluster();
    void clusterTick();
    void onRemoteJoin(std::uint32_t origin, const ClusterPlayer& player, bool justJoined) override;
    void onRemoteQuit(std::uint32_t origin, std::uint32_t number) override;
    void onRemoteRoster(std::uint32_t origin, std::vector<ClusterPlayer> listed) override;
    void onRemoteMove(std::uint32_t number, Audience audience, float x, float y,
                      std::string_view frame) override;
    void onRemoteFrames(std::uint32_t number, bool change, std::string_view frames) override;
    void onServerHeard(std::uint32_t origin) override;
    void onServerGone(std::uint32_t origin) override;
    void onLink(bool up) override;
    Worker& workerFor(std::uint32_t number) { return *workers[number % workers.size()]; }
    void remoteJoined(std::uint32_t origin, const ClusterPlayer& player, bool justJoined);
    void remoteQuit(std::uint32_t origin, std::uint32_t number);
    // On `worker`'s thread with playersLock held: `frame` to this server's
    // players in `audience` around (x, y), as a relay of a player there.
    void relayRemote(Worker& worker, std::string_view frame, float x, float y, Audience audience);
    // What this server's players do, told to the other servers (when it is in a cluster).
    void publishMove(const Session& session, const std::string& frame, Audience audience);
    void publishFrames(const Session& session, bool change, const std::string& frames);
    void publishRoster();
    // Whether the world may change now: alone, always; in a cluster, only
    // while the bus and the store are both there to take the change.
    [[nodiscard]] bool mayChange() const;

    void handleHello(Session& session, const std::string& name);
    void refuse(Session& session, const std::string& name, int result, const char* why);
    // With playersLock held alone: takes a spot for the accepted `session`, sends
    // it `roster` and the world, and tells the others now or in the next batch.
    void seat(Session& session, std::shared_ptr<const std::string> roster);
    // The players as a joiner's greeting lists them, and the roster version it
    // shows; encoded once for the joiners of a short while. rosterSnapshot
    // takes playersLock shared; buildRoster needs it held.
    struct Roster final {
        std::shared_ptr<const std::string> frames;
        std::uint64_t version = 0;
        Session::Clock::time_point at{};
    };
    Roster rosterSnapshot();
    Roster buildRoster();
    // With playersLock held alone: whether a join or quit must wait for the next batch.
    bool batching(Session::Clock::time_point now);
    // On the first worker: tells everyone the joins and quits of the batch.
    void announceBatch();
    void relayMove(Session& session, const Vesk::Math::Vector3& position, const Vesk::Math::Vector3& speed);
    void relayChat(Session& session, const std::string& text);
    void relayEntityMessage(Session& session, std::uint32_t entity, const std::string& name);
    // A change on the world channel: checked by the world, then relayed or set right.
    void changeWorld(Session& session, Protocol::ClientMessage& message);
    // `namesSender`: what is relayed names its sender, so it waits for the
    // others to be told the sender joined.
    void settle(Session& session, GameWorld::Outcome& outcome, bool namesSender = true);
    // Notes a refused change in the log, which summarises a flood of them.
    void refused(Session& session, const char* cause);
    // On the session's thread: counts an accepted change of `kind`.
    void countChange(const Session& session, const GameWorld::Outcome& outcome, Metrics::Change kind);
    void countChange(const Session& session, const GameWorld::Outcome& outcome,
                     Protocol::ClientMessage::Kind kind);
    // Serves the figures when the config names an address; throws naming it when it cannot.
    void startMetrics();
    // Once started: the workers time the moves they write, when the figures are served.
    void timeMoves();
    void leave(Session& session, const std::string& how);
    // On the sender's thread, with `playersLock` held shared: `frame` goes to
    // the players but the sender that `audience` names, when its worker's
    // turn ends. `fromPlayer`: it names its sender, so it waits for the others
    // to be told the sender joined.
    // `received`: when the move it carries was read, for the figures.
    void relay(Session& sender, std::string_view frame, Audience audience, bool fromPlayer = true,
               Session::Clock::time_point received = {});
    // On the worker's thread: hands out what its sessions relayed, now or,
    // right after another hand-out under load, a little later.
    void scheduleHandOut(Worker& worker);
    void deliverRelayed(Worker& worker);
    // On the worker `parcel` was sent to: queues what is for its players still playing.
    void openParcel(Worker::Parcel& parcel);
    // With playersLock held alone: `frame` to every player but `leaving`, each
    // through its own worker, behind what that worker was handed already.
    void tellEveryone(const std::string& frame, const Session& leaving);
    // On `worker`'s thread: puts `runs` of `block` for `recipient` into the
    // parcel `worker` is filling for the recipient's worker; then sends them all.
    void addToParcel(Worker& worker, Worker::SharedBlock& block, Session& recipient,
                     std::span<const Session::Run> runs);
    void sendParcels(Worker& worker, Worker::SharedBlock& block);
    [[nodiscard]] Band bandOf(const Vesk::Math::Vector3& from, float toX, float toY) const;
    void erase(Session& session);
    [[nodiscard]] std::string describe(const Session& session) const;
    void print(const std::string& line);

    asio::io_context& io;
    ServerConfig config;
    Metrics metrics{std::max(1u, config.threads)};
    // Serves `metrics` when the config names an address.
    std::unique_ptr<MetricsEndpoint> metricsEndpoint;
    ServerMap map;
    Log log;
    AddressLimits addressLimits;
    asio::ip::tcp::acceptor acceptor;
    asio::steady_timer sweepTimer;
    asio::steady_timer trimTimer;
    asio::steady_timer acceptRetry;
    asio::steady_timer rosterTimer;
    // New connections the accept rate still allows; the accepting loop's own.
    double acceptTokens = 0;
    Session::Clock::time_point acceptTokensAt{};
    // Connections owing their hello.
    std::atomic<unsigned> pending{0};
    // A session ended since the last trim.
    std::atomic<bool> ended{false};
    std::uint16_t port = 0;
    std::atomic<bool> running{false};

    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::unique_ptr<asio::steady_timer>> interestTimers;
    std::vector<std::unique_ptr<asio::steady_timer>> handOutTimers;
    unsigned nextWorker = 0;

    // Every connection, players or not; the accepting loop and the sweep look at it.
    std::mutex sessionsLock;
    std::uint64_t nextSessionId = 1;
    std::map<std::uint64_t, std::shared_ptr<Session>> sessions;
    // Where sessions are made, so that players coming and going reuse the
    // same blocks; it outlives the server while a handler still holds one.
    std::shared_ptr<BlockPool> sessionBlocks = std::make_shared<BlockPool>(64);

    // The player table. Relays take it shared; joins and quits alone.
    FairSharedMutex playersLock;
    // Player numbers count up and are never reused while the server runs.
    std::uint32_t nextNumber = 1;
    // Accepted players in the order they joined, which is also number order.
    std::vector<std::shared_ptr<Session>> players;
    std::unordered_map<std::string, std::uint32_t> takenNames;
    // One spot for each player the server may hold.
    std::vector<PlayerSpot> spots;
    // The server's record of each spot's player, made at its join; used on
    // that player's thread only.
    std::vector<std::unique_ptr<PlayerRecord>> records;
    std::vector<std::size_t> freeSpots;
    // Spots from here on have never been taken.
    std::size_t spotsUsed = 0;
    InterestGrid<PlayerSpot> grid;
    std::atomic<std::size_t> playerCount{0};
    // What flushes and hand-outs are spaced by: the players here and those of
    // the world's other servers whose frames this server relays, since each
    // recipient's write carries all of them. With playersLock held alone.
    std::atomic<std::size_t> pacedBy{0};
    void countPlayers() {
        playerCount = players.size();
        pacedBy = players.size() + remotes.size();
    }
    // Joins so far; changed with playersLock held alone.
    std::atomic<std::uint64_t> joins{0};
    // Changed with playersLock held alone, whenever the players a greeting lists change.
    std::uint64_t rosterVersion = 1;
    std::mutex rosterLock;
    Roster roster;
    // Joins and quits told at once lately, and those waiting for the next
    // batch; with playersLock held alone.
    RateLimiter rosterRate;
    struct Seat final {
        Session* session;
        std::size_t spot;
        std::uint64_t joinedAt;
    };
    std::vector<Seat> batchJoins;
    // The player who left, and the joins by then: later joiners never knew it.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> batchQuits;
    bool batchDue = false;
    // The players of the world's other servers, by number: changed with
    // playersLock held alone, read with it held; the positions change under
    // its shared side.
    struct Remote final {
        std::uint32_t origin = 0;
        std::string name;
        std::atomic<float> x{0}, y{0};
    };
    std::unordered_map<std::uint32_t, std::unique_ptr<Remote>> remotes;
    std::unique_ptr<ClusterLink> cluster;
    asio::steady_timer clusterTimer;
    unsigned clusterTicks = 0;
    // The store answered its last call; in a cluster a change waits for it.
    std::atomic<bool> storeHealthy{true};
    // In a cluster the store is written on a thread of its own, since a
    // database that is away holds up whoever waits on it.
    std::unique_ptr<asio::io_context> storeContext;
    std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> storeWork;
    std::thread storeThread;
    WorldStore& store;
    // The lasting world as players know it: read by joins, changed under the
    // shared side of playersLock. The world file follows on `io` (alone) or
    // on the store's thread (in a cluster).
    GameWorld world;
};

} // namespace LUM::Server
