#include "server/Server.hpp"

#include "server/Protocol.hpp"
#include "server/TextRules.hpp"

#include <algorithm>
#include <asio/post.hpp>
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
using Protocol::HelloResult;

namespace {

// A view-sized cell: a search for what is in view looks at a few of them.
constexpr float gridCell = 1000.0f;

GameWorld::Rules worldRules(const ServerConfig& config) {
    GameWorld::Rules rules;
    rules.checks = config.checks;
    return rules;
}

std::string seconds(std::chrono::milliseconds time) {
    const auto ms = time.count();
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + " s";
    return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) + std::to_string(ms % 100 / 10) +
           std::to_string(ms % 10) + " s";
}

} // namespace

Server::Server(asio::io_context& context, ServerConfig serverConfig, WorldStore& worldStore,
               std::ostream& out)
    : io(context), config(std::move(serverConfig)), map(ServerMap::load(config.map)), log(out),
      acceptor(context), sweepTimer(context), acceptRetry(context), spots(config.maxPlayers),
      records(config.maxPlayers), grid(std::max(map.getExtentX(), map.getExtentY()), gridCell),
      world(
          map, worldStore, context, [this](const std::string& line) { print(line); }, worldRules(config)) {
    config.threads = std::max(1u, config.threads);
    const Worker::Spacing spacing{config.flushIntervalPerPlayer, config.minFlushInterval,
                                  config.maxFlushInterval, &playerCount};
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
        throw std::runtime_error("Cannot listen on " + where + ": " + error.message());
    }
    port = acceptor.local_endpoint().port();
    running = true;
    print("Listening on " + config.bind + ":" + std::to_string(port) + " (world file '" +
          world.getStorePath() + "', " + std::to_string(world.getFelledCount()) + " felled trees, up to " +
          std::to_string(config.maxPlayers) + " players, " + std::to_string(config.threads) +
          (config.threads == 1 ? " thread" : " threads") + ", interest management " +
          (config.interest ? "on" : "off") + ")");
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
}

void Server::stop() {
    if (!running.exchange(false))
        return;
    std::error_code ignored;
    acceptor.close(ignored);
    sweepTimer.cancel();
    acceptRetry.cancel();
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
            for (auto& session : worker.sessions)
                session->close();
            worker.sessions.clear();
            worker.relayed.clear();
            worker.block.clear();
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
        // Parcels still on their way find nobody.
        for (PlayerSpot& spot : spots)
            spot.session = nullptr;
    }
    playerCount = 0;
    // Before the loop returns, so that the world file keeps where the logs lay.
    world.letGoOfEverything();
    print("Server stopped");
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
    admit(std::move(socket), 0);
}

void Server::admit(asio::ip::tcp::socket socket, unsigned index) {
    std::unique_lock lock(sessionsLock);
    if (sessions.size() >= config.maxPlayers + config.maxPendingConnections) {
        lock.unlock();
        // Full beyond the players a hello could still make: closing is all that is left.
        std::error_code error;
        const auto remote = socket.remote_endpoint(error);
        print("Refused a connection from " +
              (error ? std::string("an unknown peer")
                     : remote.address().to_string() + ":" + std::to_string(remote.port())) +
              ": too many connections");
        socket.close(error);
        return;
    }
    const Session::Limits limits{config.maxFrameBytes, config.maxBadCrcs, config.maxQueuedBytes,
                                 config.socketSendBuffer};
    auto session =
        std::allocate_shared<Session>(PoolAllocator<Session>(sessionBlocks), std::move(socket),
                                      static_cast<SessionOwner&>(*this), limits, nextSessionId++, index);
    sessions.emplace(session->getId(), session);
    lock.unlock();
    Worker& worker = *workers[index];
    asio::post(worker.getContext(), [this, &worker, session] {
        if (!running || session->getState() == Session::State::Closed)
            return;
        worker.sessions.push_back(session);
        session->start();
    });
}

void Server::scheduleSweep() {
    sweepTimer.expires_after(config.sweepInterval);
    sweepTimer.async_wait([this](const std::error_code& error) {
        if (!error && running)
            sweep();
    });
}

void Server::sweep() {
    const auto now = Session::Clock::now();
    if (ended.exchange(false, std::memory_order_relaxed))
        releaseFreeMemory();
    std::vector<std::shared_ptr<Session>> all;
    {
        std::lock_guard lock(sessionsLock);
        all.reserve(sessions.size());
        for (const auto& [id, session] : sessions)
            all.push_back(session);
    }
    // Each verdict is carried out on the session's own thread.
    for (auto& session : all) {
        switch (session->getState()) {
        case Session::State::AwaitingHello:
            if (now - session->getConnectedAt() >= config.helloTimeout)
                asio::post(session->getExecutor(),
                           [session, why = "no hello within " + seconds(config.helloTimeout)] {
                               session->end(why);
                           });
            break;
        case Session::State::Playing:
            if (now - session->getLastFrameAt() >= config.idleTimeout)
                asio::post(
                    session->getExecutor(),
                    [session, why = "silent for " + seconds(config.idleTimeout)] { session->end(why); });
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

void Server::releaseFreeMemory() {
#if defined(__GLIBC__)
    // The allocator keeps the pages of blocks freed between blocks still in
    // use: what players who left held would stay resident, however little of
    // it is used again. Giving the free pages back costs a walk of the free
    // lists (well under a millisecond at a few hundred players), so it is done
    // at most once a sweep, when someone has left.
    malloc_trim(0);
#endif
}

void Server::onQueued(Session& session) {
    workers[session.getWorker()]->markDirty(session.shared_from_this());
}

void Server::onFrame(Session& session, Packet& packet) {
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
        if (playing)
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

void Server::handleHello(Session& session, const std::string& name) {
    if (!TextRules::isValidName(name))
        return refuse(session, name, static_cast<int>(HelloResult::BadName), "bad name");
    std::string key = TextRules::nameKey(name);
    std::size_t playing = 0;
    std::uint32_t number = 0;
    {
        std::unique_lock lock(playersLock);
        if (takenNames.contains(key)) {
            lock.unlock();
            return refuse(session, name, static_cast<int>(HelloResult::NameTaken), "name taken");
        }
        if (players.size() >= config.maxPlayers) {
            lock.unlock();
            return refuse(session, name, static_cast<int>(HelloResult::ServerFull), "server full");
        }
        number = nextNumber++;
        takenNames.emplace(key, number);
        session.accept(number, name, std::move(key));
        session.setPosition(GameWorld::startPosition);
        session.chatLimiter = std::make_unique<RateLimiter>(config.chatLines, config.chatWindow);
        session.moveLimiter = std::make_unique<RateLimiter>(config.moveLimit, config.moveWindow);
        session.fellLimiter = std::make_unique<RateLimiter>(config.fellLimit, config.fellWindow);

        // Nobody relays while the table is held, so the greeting is exactly
        // the world that the newcomer's next frames continue from.
        std::string greeting = Protocol::helloAnswer(HelloResult::Accepted);
        greeting += Protocol::openChannel(Protocol::playerChannel, Protocol::playerStreamKind);
        greeting += Protocol::openChannel(Protocol::chatChannel, Protocol::chatKind);
        greeting += Protocol::openChannel(Protocol::worldChannel, Protocol::worldKind);
        for (const auto& other : players)
            greeting +=
                Protocol::playerInfo(other->getNumber(), other->getName(), other->getPosition(), false);
        greeting += *world.greeting();
        session.allowBurst(greeting.size());
        session.queue(greeting);

        const std::string joined = Protocol::playerInfo(number, name, GameWorld::startPosition, true);
        for (const auto& other : players)
            other->queue(joined);
        session.joinedAt = ++joins;
        players.push_back(session.shared_from_this());
        if (freeSpots.empty()) {
            session.spot = spotsUsed++;
        } else {
            session.spot = freeSpots.back();
            freeSpots.pop_back();
        }
        records[session.spot] =
            std::make_unique<PlayerRecord>(map, GameWorld::startPosition, Session::Clock::now());
        PlayerSpot& spot = spots[session.spot];
        spot.x = GameWorld::startPosition.x;
        spot.y = GameWorld::startPosition.y;
        spot.joinedAt = session.joinedAt;
        spot.session = &session;
        session.gridCell = grid.insert(&spot, GameWorld::startPosition.x, GameWorld::startPosition.y);
        playing = players.size();
        playerCount = playing;
    }
    print("Player " + std::to_string(number) + " '" + name + "' joined from " + session.getPeer() + " (" +
          std::to_string(playing) + " playing)");
}

void Server::refuse(Session& session, const std::string& name, int result, const char* why) {
    print("Refused '" + TextRules::printable(name) + "' from " + session.getPeer() + ": " + why);
    session.queue(Protocol::helloAnswer(static_cast<HelloResult>(result)));
    session.closeAfterFlush();
}

void Server::leave(Session& session, const std::string& how) {
    print(describe(session) + " " + how);
    session.close();
    erase(session);
}

void Server::onEnded(Session& session, const std::string& reason, bool byPeer) {
    if (session.getNumber() != 0)
        print(byPeer ? describe(session) + " quit (" + reason + ")"
                     : "Dropped " + describe(session) + " from " + session.getPeer() + ": " + reason);
    else if (!byPeer)
        print("Dropped " + session.getPeer() + ": " + reason);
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
    ended.store(true, std::memory_order_relaxed);
    Worker& worker = *workers[session.getWorker()];
    worker.forget(session);
    // What the player relayed goes out before its quit.
    deliverRelayed(worker);
    {
        std::unique_lock lock(playersLock);
        const auto player = std::find_if(players.begin(), players.end(),
                                         [&](const auto& listed) { return listed.get() == &session; });
        if (player != players.end()) {
            players.erase(player);
            takenNames.erase(session.getNameKey());
            PlayerSpot& spot = spots[session.spot];
            grid.remove(&spot, session.gridCell);
            spot.session = nullptr;
            freeSpots.push_back(session.spot);
            // Behind the frames the player relayed, which other workers may still be queueing.
            // The log it held comes to rest, and its chopping stops, before it goes.
            tellEveryone(world.left(session.getNumber()) + Protocol::playerQuit(session.getNumber()),
                         session);
            records[session.spot].reset();
            playerCount = players.size();
        }
    }
}

std::string Server::describe(const Session& session) const {
    return "Player " + std::to_string(session.getNumber()) + " '" + session.getName() + "'";
}

void Server::print(const std::string& line) {
    std::lock_guard lock(logLock);
    log << line << std::endl;
}

} // namespace LUM::Server