#include "server/Server.hpp"

#include "server/Protocol.hpp"

#include <algorithm>
#include <asio/post.hpp>
#include <cassert>
#include <cmath>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <shared_mutex>
#include <stdexcept>
#include <utility>

namespace LUM::Server {

using Network::Packet;
using Protocol::ClientMessage;

namespace {

// A view-sized cell: a search for what is in view looks at a few of them.
constexpr float gridCell = 1000.0f;

GameWorld::Rules worldRules(const ServerConfig& config) {
    GameWorld::Rules rules;
    rules.checks = config.checks;
    rules.claimFellings = !config.cluster.empty();
    return rules;
}

} // namespace

Server::Server(asio::io_context& context, ServerConfig serverConfig, WorldStore& worldStore,
               std::ostream& out)
    : io(context), config(std::move(serverConfig)), map(ServerMap::load(config.map)),
      log(out, config.logFile, config.logLimits), addressLimits(config.addressLimits), acceptor(context),
      sweepTimer(context), trimTimer(context), acceptRetry(context), rosterTimer(context),
      acceptTokens(config.acceptRate), spots(config.maxPlayers), records(config.maxPlayers),
      grid(std::max(map.getExtentX(), map.getExtentY()), gridCell),
      rosterRate(config.rosterRate, std::chrono::seconds(1)), clusterTimer(context),
      storeContext(config.cluster.empty() ? nullptr : std::make_unique<asio::io_context>(1)),
      store(worldStore), world(
                             map, worldStore, storeContext ? *storeContext : context,
                             [this](const std::string& line) {
                                 storeHealthy = false;
                                 print(line);
                             },
                             worldRules(config)) {
    config.threads = std::max(1u, config.threads);
    const Worker::Spacing spacing{config.flushIntervalPerPlayer, config.minFlushInterval,
                                  config.maxFlushInterval, &pacedBy};
    workers.push_back(std::make_unique<Worker>(io, 0, spacing));
    for (unsigned i = 1; i < config.threads; ++i)
        workers.push_back(std::make_unique<Worker>(i, spacing));
    for (auto& worker : workers) {
        worker->slotOf.resize(spots.size());
        handOutTimers.push_back(std::make_unique<asio::steady_timer>(worker->getContext()));
    }
}

Server::~Server() {
    stop();
}

void Server::start() {
    std::error_code error;
    const auto address = asio::ip::make_address(config.bind, error);
    if (error)
        throw std::runtime_error("Cannot listen on '" + config.bind + "': not an IP address");
    const asio::ip::tcp::endpoint endpoint(address, config.port);
    const std::string where = config.bind + ":" + std::to_string(config.port);
    // Before the game listens, so that a bad address stops the server before anyone joins.
    startMetrics();
    acceptor.open(endpoint.protocol(), error);
    if (!error)
        acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error)
        acceptor.bind(endpoint, error);
    if (!error)
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        std::error_code ignored;
        acceptor.close(ignored);
        metricsEndpoint.reset();
        throw std::runtime_error("Cannot listen on " + where + ": " + error.message());
    }
    port = acceptor.local_endpoint().port();
    // Before it takes players: a bus that cannot be reached stops the server here.
    if (!config.cluster.empty())
        startCluster();
    running = true;
    print("Listening on " + config.bind + ":" + std::to_string(port) + " (world file '" +
          world.getStorePath() + "', " + std::to_string(world.getFelledCount()) + " felled trees, up to " +
          std::to_string(config.maxPlayers) + " players, " + std::to_string(config.threads) +
          (config.threads == 1 ? " thread" : " threads") + ", interest management " +
          (config.interest ? "on" : "off") + ")");
    timeMoves();
    for (auto& worker : workers) {
        worker->start([this](const std::string& what) { print("A server thread failed: " + what); });
        if (config.interest) {
            interestTimers.push_back(std::make_unique<asio::steady_timer>(worker->getContext()));
            asio::post(worker->getContext(), [this, w = worker.get(), timer = interestTimers.back().get()] {
                scheduleInterestTick(*w, *timer);
            });
        }
    }
    acceptNext();
    scheduleSweep();
    scheduleTrim();
}

void Server::stop() {
    if (!running.exchange(false))
        return;
    std::error_code ignored;
    acceptor.close(ignored);
    if (metricsEndpoint)
        metricsEndpoint->stop();
    sweepTimer.cancel();
    trimTimer.cancel();
    acceptRetry.cancel();
    rosterTimer.cancel();
    clusterTimer.cancel();
    std::map<std::uint64_t, std::shared_ptr<Session>> all;
    {
        std::lock_guard lock(sessionsLock);
        all.swap(sessions);
    }
    // Each thread closes its own connections and ends; relays between
    // threads that are still running find closed queues and drop what they carry.
    for (std::size_t i = 0; i < workers.size(); ++i) {
        Worker& worker = *workers[i];
        asio::steady_timer* timer = config.interest ? interestTimers[i].get() : nullptr;
        worker.stop([&worker, timer, handOut = handOutTimers[i].get()] {
            if (timer != nullptr)
                timer->cancel();
            handOut->cancel();
            worker.closeAll();
        });
    }
    // Connections accepted but not yet started on their thread.
    for (auto& [id, session] : all)
        if (session->getWorker() == 0)
            session->close();
    {
        std::unique_lock lock(playersLock);
        players.clear();
        takenNames.clear();
        batchJoins.clear();
        batchQuits.clear();
        // Parcels still on their way find nobody.
        for (PlayerSpot& spot : spots)
            spot.session = nullptr;
    }
    playerCount = 0;
    pacedBy = 0;
    // The others hear that this server's players are gone at once.
    cluster.reset();
    // Before the loop returns, so that the world file keeps where the logs lay.
    world.letGoOfEverything();
    if (storeThread.joinable()) {
        // The store's thread ends once it has written everything.
        storeWork.reset();
        storeThread.join();
    }
    print("Server stopped");
    log.flush();
}

void Server::acceptNext() {
    const unsigned index = nextWorker;
    nextWorker = (nextWorker + 1) % static_cast<unsigned>(workers.size());
    acceptor.async_accept(workers[index]->getContext(),
                          [this, index](const std::error_code& error, asio::ip::tcp::socket socket) {
                              if (!running)
                                  return;
                              if (error) {
                                  // Out of descriptors, most likely: wait a moment instead of spinning on the
                                  // same error.
                                  print("Accepting a connection failed: " + error.message());
                                  acceptRetry.expires_after(std::chrono::milliseconds(100));
                                  acceptRetry.async_wait([this](const std::error_code& waitError) {
                                      if (!waitError && running)
                                          acceptNext();
                                  });
                                  return;
                              }
                              admit(std::move(socket), index);
                              acceptNext();
                          });
}

void Server::adopt(asio::ip::tcp::socket socket) {
    // Made in this process: there is no address to hold to anything.
    admit(std::move(socket), 0, false);
}

void Server::admit(asio::ip::tcp::socket socket, unsigned index, bool limited) {
    std::error_code error;
    const auto remote = socket.remote_endpoint(error);
    if (error && limited) {
        // Gone before it was looked at.
        socket.close(error);
        return;
    }
    if (limited &&
        !mayConnect(remote.address(), remote.address().to_string() + ":" + std::to_string(remote.port()))) {
        // Closed outright: a refused peer costs no buffer and no timer.
        socket.set_option(asio::socket_base::linger(true, 0), error);
        socket.close(error);
        return;
    }
    Session::Limits limits{config.maxFrameBytes, config.maxBadCrcs, config.maxQueuedBytes,
                           config.socketSendBuffer};
    limits.framesPerSecond = config.framesPerSecond;
    limits.bytesPerSecond = config.bytesPerSecond;
    ++pending;
    std::unique_lock lock(sessionsLock);
    auto session =
        std::allocate_shared<Session>(PoolAllocator<Session>(sessionBlocks), std::move(socket),
                                      static_cast<SessionOwner&>(*this), limits, nextSessionId++, index);
    sessions.emplace(session->getId(), session);
    lock.unlock();
    session->countInto(&metrics.shard(index));
    Worker& worker = *workers[index];
    asio::post(worker.getContext(), [this, &worker, session] {
        if (!running || session->getState() == Session::State::Closed)
            return;
        worker.add(session);
        session->start();
    });
}

void Server::after(asio::steady_timer& timer, std::chrono::milliseconds interval, void (Server::*then)()) {
    timer.expires_after(interval);
    timer.async_wait([this, then](const std::error_code& error) {
        if (!error && running)
            (this->*then)();
    });
}

void Server::scheduleSweep() {
    after(sweepTimer, config.sweepInterval, &Server::sweep);
}

void Server::sweep() {
    const auto now = Session::Clock::now();
    std::vector<std::shared_ptr<Session>> all;
    {
        std::lock_guard lock(sessionsLock);
        all.reserve(sessions.size());
        for (const auto& [id, session] : sessions)
            all.push_back(session);
    }
    // Each verdict is carried out on the session's own thread.
    for (auto& session : all) {
        const auto waiting = session->getWaitingSince();
        const bool greeting = session->isGreeting();
        if (waiting && session->isOpen() &&
            now - *waiting >= (greeting ? config.greetingTimeout : config.writeTimeout)) {
            asio::post(session->getExecutor(),
                       [session,
                        why = greeting
                                  ? "did not take its greeting within " + Log::seconds(config.greetingTimeout)
                                  : "stopped reading (a write waited " + Log::seconds(config.writeTimeout) +
                                        ")"] { session->end(why); });
            continue;
        }
        switch (session->getState()) {
        case Session::State::AwaitingHello:
            if (now - session->getConnectedAt() >= config.helloTimeout)
                asio::post(session->getExecutor(),
                           [session, why = "no hello within " + Log::seconds(config.helloTimeout)] {
                               session->end(why, true);
                           });
            break;
        case Session::State::Playing:
            if (now - session->getLastFrameAt() >= config.idleTimeout)
                asio::post(
                    session->getExecutor(),
                    [session, why = "silent for " + Log::seconds(config.idleTimeout)] { session->end(why); });
            break;
        case Session::State::Closing:
            if (now - session->getClosingSince() >= config.helloTimeout)
                asio::post(session->getExecutor(), [this, session] {
                    session->close();
                    erase(*session);
                });
            break;
        case Session::State::Closed:
            break;
        }
    }
    scheduleSweep();
}

void Server::scheduleTrim() {
    after(trimTimer, config.trimInterval, &Server::trim);
}

void Server::trim() {
    // Each thread gives back its spare parcels and oversized buffers itself;
    // the allocator's free pages go back once they have, when anything was
    // freed: walking the free lists of a large heap holds up the first
    // thread's players for a moment, which steady play need not pay.
    auto left = std::make_shared<std::atomic<std::size_t>>(workers.size());
    auto freed = std::make_shared<std::atomic<bool>>(ended.exchange(false));
    for (auto& worker : workers)
        asio::post(worker->getContext(), [this, w = worker.get(), left, freed] {
            if (w->trim())
                freed->store(true);
            if (left->fetch_sub(1) != 1)
                return;
            asio::post(io, [this, freed] {
                if (!running)
                    return;
#if defined(__GLIBC__)
                // The allocator keeps the pages of blocks freed between
                // blocks still in use: what players who left held would stay
                // resident, however little of it is used again.
                if (freed->load())
                    malloc_trim(0);
#endif
                scheduleTrim();
            });
        });
    addressLimits.forgetQuiet(Session::Clock::now());
}

void Server::onQueued(Session& session) {
    workers[session.getWorker()]->markDirty(session.shared_from_this());
}

void Server::onFrame(Session& session, Packet& packet) {
    assert(session.onItsThread());
    ClientMessage message;
    try {
        message = Protocol::read(packet);
    } catch (const std::runtime_error&) {
        // A message cut short loses only itself, as on the client.
        return;
    }
    const bool playing = session.getState() == Session::State::Playing;
    switch (message.kind) {
    case ClientMessage::Kind::Hello:
        // A second hello from a player changes nothing.
        if (session.getState() == Session::State::AwaitingHello)
            handleHello(session, message.text);
        break;
    case ClientMessage::Kind::Goodbye:
        if (playing) {
            leave(session, "quit (goodbye)");
        } else {
            session.close();
            erase(session);
        }
        break;
    case ClientMessage::Kind::EntityMessage:
        if (playing)
            relayEntityMessage(session, message.entity, message.text);
        break;
    case ClientMessage::Kind::Move:
        if (playing)
            relayMove(session, message.position, message.speed);
        break;
    case ClientMessage::Kind::Chat:
        if (playing)
            relayChat(session, message.text);
        break;
    case ClientMessage::Kind::KeepAlive:
        if (playing && session.allowEcho(Session::Clock::now()))
            session.queue(Protocol::keepAlive());
        break;
    case ClientMessage::Kind::Roads:
    case ClientMessage::Kind::Chop:
    case ClientMessage::Kind::Strip:
    case ClientMessage::Kind::Trim:
    case ClientMessage::Kind::Tie:
    case ClientMessage::Kind::Untie:
        if (playing)
            changeWorld(session, message);
        break;
    case ClientMessage::Kind::Unknown:
        break;
    }
}

void Server::leave(Session& session, const std::string& how) {
    log.about(session.getAddress().to_string(), "quits", describe(session) + " " + how);
    session.close();
    erase(session);
}

void Server::onEnded(Session& session, const std::string& reason, bool byPeer) {
    const std::string address = session.getAddress().to_string();
    if (session.getNumber() != 0)
        log.about(address, byPeer ? "quits" : "drops",
                  byPeer ? describe(session) + " quit (" + reason + ")"
                         : "Dropped " + describe(session) + " from " + session.getPeer() + ": " + reason);
    else if (!byPeer)
        log.about(address, "drops", "Dropped " + session.getPeer() + ": " + reason);
    if (session.hasOffended())
        offence(session.getAddress(), reason);
    erase(session);
}

void Server::erase(Session& session) {
    std::shared_ptr<Session> keep;
    {
        std::lock_guard lock(sessionsLock);
        const auto found = sessions.find(session.getId());
        if (found == sessions.end())
            return;
        keep = found->second;
        sessions.erase(found);
    }
    handshakeOver(session);
    addressLimits.closed(session.getAddress());
    ended = true;
    Worker& worker = *workers[session.getWorker()];
    worker.forget(session);
    // What the player relayed goes out before its quit.
    deliverRelayed(worker);
    bool released = false;
    {
        std::unique_lock lock(playersLock);
        const auto player = std::find_if(players.begin(), players.end(),
                                         [&](const auto& listed) { return listed.get() == &session; });
        if (player != players.end()) {
            players.erase(player);
            takenNames.erase(session.getNameKey());
            released = cluster != nullptr;
            PlayerSpot& spot = spots[session.getSpot()];
            grid.remove(&spot, session.gridCell);
            spot.session = nullptr;
            freeSpots.push_back(session.getSpot());
            ++rosterVersion;
            // A player the others were never told of leaves without a word.
            // The log it held comes to rest, and its chopping stops, before it goes.
            const std::string letGo = world.left(session.getNumber());
            if (!letGo.empty())
                publishFrames(session, true, letGo);
            if (spot.announced) {
                if (batching(Session::Clock::now())) {
                    if (!letGo.empty())
                        tellEveryone(letGo, session);
                    batchQuits.emplace_back(session.getNumber(), joins.load());
                } else {
                    // Behind the frames the player relayed, which other workers may still be queueing.
                    tellEveryone(letGo + Protocol::playerQuit(session.getNumber()), session);
                    if (cluster)
                        cluster->publishQuit(session.getNumber());
                }
            } else if (!letGo.empty()) {
                tellEveryone(letGo, session);
            }
            records[session.getSpot()].reset();
            countPlayers();
        }
    }
    // The shared store answers over the network: not with the table held.
    if (released)
        store.releaseName(session.getNameKey());
}

std::string Server::describe(const Session& session) const {
    return "Player " + std::to_string(session.getNumber()) + " '" + session.getName() + "'";
}

void Server::print(const std::string& line) {
    log.line(line);
}

} // namespace LUM::Server
