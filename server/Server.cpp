#include "server/Server.hpp"

#include "server/Protocol.hpp"
#include "server/TextRules.hpp"

#include <algorithm>
#include <asio/post.hpp>
#include <cmath>
#include <stdexcept>

namespace LUM::Server {

using Network::Packet;
using Protocol::ClientMessage;
using Protocol::HelloResult;

namespace {

// Where every character starts.
constexpr Vesk::Math::Vector3 startPosition{11520.0f, 11520.0f, 0.0f};

std::string seconds(std::chrono::milliseconds time) {
    const auto ms = time.count();
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + " s";
    return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) + std::to_string(ms % 100 / 10) +
           std::to_string(ms % 10) + " s";
}

bool isFinite(const Vesk::Math::Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

Server::Server(asio::io_context& context, ServerConfig serverConfig, WorldStore& worldStore,
               std::ostream& out)
    : io(context), config(std::move(serverConfig)), world(worldStore), log(out), acceptor(context),
      sweepTimer(context), acceptRetry(context), flushTimer(context) {}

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
    print("Listening on " + config.bind + ":" + std::to_string(port) + " (world file '" + world.getPath() +
          "', " + std::to_string(world.getFelledTrees().size()) + " felled trees, up to " +
          std::to_string(config.maxPlayers) + " players)");
    acceptNext();
    scheduleSweep();
}

void Server::stop() {
    if (!running)
        return;
    running = false;
    std::error_code ignored;
    acceptor.close(ignored);
    sweepTimer.cancel();
    acceptRetry.cancel();
    flushTimer.cancel();
    auto all = std::move(sessions);
    sessions.clear();
    players.clear();
    takenNames.clear();
    dirty.clear();
    relayed.clear();
    for (auto& [id, session] : all)
        session->close();
    print("Server stopped");
}

void Server::acceptNext() {
    acceptor.async_accept([this](const std::error_code& error, asio::ip::tcp::socket socket) {
        if (!running)
            return;
        if (error) {
            // Out of descriptors, most likely: wait a moment instead of spinning on the same error.
            print("Accepting a connection failed: " + error.message());
            acceptRetry.expires_after(std::chrono::milliseconds(100));
            acceptRetry.async_wait([this](const std::error_code& waitError) {
                if (!waitError && running)
                    acceptNext();
            });
            return;
        }
        if (sessions.size() >= config.maxPlayers + config.maxPendingConnections) {
            // Full beyond the players a hello could still make: closing is all that is left.
            std::error_code error;
            const auto remote = socket.remote_endpoint(error);
            print("Refused a connection from " +
                  (error ? std::string("an unknown peer")
                         : remote.address().to_string() + ":" + std::to_string(remote.port())) +
                  ": too many connections");
            socket.close(error);
        } else {
            const Session::Limits limits{config.maxFrameBytes, config.maxBadCrcs, config.maxQueuedBytes,
                                         config.socketSendBuffer};
            auto session = std::make_shared<Session>(std::move(socket), static_cast<SessionOwner&>(*this),
                                                     limits, nextSessionId++);
            sessions.emplace(session->getId(), session);
            session->start();
        }
        acceptNext();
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
    std::vector<std::pair<std::shared_ptr<Session>, std::string>> expired;
    std::vector<std::shared_ptr<Session>> lingering;
    for (const auto& [id, session] : sessions) {
        switch (session->getState()) {
        case Session::State::AwaitingHello:
            if (now - session->getConnectedAt() >= config.helloTimeout)
                expired.emplace_back(session, "no hello within " + seconds(config.helloTimeout));
            break;
        case Session::State::Playing:
            if (now - session->getLastFrameAt() >= config.idleTimeout)
                expired.emplace_back(session, "silent for " + seconds(config.idleTimeout));
            break;
        case Session::State::Closing:
            if (now - session->getClosingSince() >= config.helloTimeout)
                lingering.push_back(session);
            break;
        case Session::State::Closed:
            break;
        }
    }
    for (auto& [session, reason] : expired)
        session->end(reason);
    for (auto& session : lingering) {
        session->close();
        erase(*session);
    }
    scheduleSweep();
}

void Server::onQueued(Session& session) {
    if (!session.isQueuedForFlush()) {
        session.setQueuedForFlush(true);
        dirty.push_back(session.shared_from_this());
    }
    scheduleFlush();
}

void Server::scheduleFlush() {
    if (flushScheduled)
        return;
    flushScheduled = true;
    const auto interval = std::clamp(config.flushIntervalPerPlayer * static_cast<long>(players.size()),
                                     config.minFlushInterval, config.maxFlushInterval);
    const auto due = lastFlush + interval;
    if (Session::Clock::now() >= due) {
        // Runs after the handlers that are already due, so one write carries
        // everything this turn of the loop queued for a peer.
        asio::post(io, [this] { flushAll(); });
        return;
    }
    // Flushed a moment ago: under load a write per peer per short turn would
    // cost more system calls than the relay itself, so wait out the interval.
    flushTimer.expires_at(due);
    flushTimer.async_wait([this](const std::error_code& error) {
        if (!error && running)
            flushAll();
    });
}

void Server::flushAll() {
    lastFlush = Session::Clock::now();
    // Ending a peer here broadcasts its quit; the loop takes that too.
    while (!dirty.empty() || !relayed.empty()) {
        deliverRelayed();
        auto batch = std::move(dirty);
        dirty.clear();
        for (auto& session : batch) {
            session->setQueuedForFlush(false);
            session->flush();
        }
    }
    flushScheduled = false;
}

void Server::deliverRelayed() {
    if (relayed.empty())
        return;
    for (Session* player : players)
        player->queueRelayed(relayed);
    relayed.clear();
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
    case ClientMessage::Kind::Unknown:
        break;
    }
}

void Server::handleHello(Session& session, const std::string& name) {
    if (!TextRules::isValidName(name))
        return refuse(session, name, static_cast<int>(HelloResult::BadName), "bad name");
    std::string key = TextRules::nameKey(name);
    if (takenNames.contains(key))
        return refuse(session, name, static_cast<int>(HelloResult::NameTaken), "name taken");
    if (players.size() >= config.maxPlayers)
        return refuse(session, name, static_cast<int>(HelloResult::ServerFull), "server full");

    const std::uint32_t number = nextNumber++;
    takenNames.emplace(key, number);
    session.accept(number, name, std::move(key));
    session.position = startPosition;
    session.chatLimiter = std::make_unique<RateLimiter>(config.chatLines, config.chatWindow);
    session.moveLimiter = std::make_unique<RateLimiter>(config.moveLimit, config.moveWindow);
    session.fellLimiter = std::make_unique<RateLimiter>(config.fellLimit, config.fellWindow);

    // What was relayed before this player joined is not for it.
    deliverRelayed();
    std::string greeting = Protocol::helloAnswer(HelloResult::Accepted);
    greeting += Protocol::openChannel(Protocol::playerChannel, Protocol::playerStreamKind);
    greeting += Protocol::openChannel(Protocol::chatChannel, Protocol::chatKind);
    for (const Session* other : players)
        greeting += Protocol::playerInfo(other->getNumber(), other->getName(), other->position, false);
    const std::string tree = Protocol::entityMessage(0, Protocol::felledTreeMessage);
    greeting.reserve(greeting.size() + tree.size() * world.getFelledTrees().size());
    for (const std::uint32_t entity : world.getFelledTrees())
        greeting += Protocol::entityMessage(entity, Protocol::felledTreeMessage);
    session.allowBurst(greeting.size());
    session.queue(greeting);

    broadcast(Protocol::playerInfo(number, name, startPosition, true), &session);
    players.push_back(&session);
    print("Player " + std::to_string(number) + " '" + name + "' joined from " + session.getPeer() + " (" +
          std::to_string(players.size()) + " playing)");
}

void Server::refuse(Session& session, const std::string& name, int result, const char* why) {
    print("Refused '" + TextRules::printable(name) + "' from " + session.getPeer() + ": " + why);
    session.queue(Protocol::helloAnswer(static_cast<HelloResult>(result)));
    session.closeAfterFlush();
}

void Server::relayMove(Session& session, const Vesk::Math::Vector3& position,
                       const Vesk::Math::Vector3& speed) {
    // A NaN or infinity would poison every other client's physics.
    if (!isFinite(position) || !isFinite(speed))
        return;
    if (!session.moveLimiter->allow(Session::Clock::now()))
        return;
    session.position = position;
    broadcast(Protocol::playerMove(session.getNumber(), position, speed), &session);
}

void Server::relayChat(Session& session, const std::string& text) {
    if (!session.chatLimiter->allow(Session::Clock::now()))
        return;
    const std::string_view line = TextRules::cutAtCharacter(text, config.chatMaxBytes);
    print("Chat from " + describe(session) + ": " + TextRules::printable(line));
    broadcast(Protocol::chatLine(session.getNumber(), line), &session);
}

void Server::relayEntityMessage(Session& session, std::uint32_t entity, const std::string& name) {
    // Only a felled tree travels: relaying any name would let one player send
    // arbitrary messages to entities on everyone's machine.
    if (name != Protocol::felledTreeMessage || entity == 0 || world.isFelled(entity))
        return;
    if (!session.fellLimiter->allow(Session::Clock::now()))
        return;
    try {
        world.fellTree(entity);
    } catch (const std::runtime_error& error) {
        // The others still see the tree fall; only its memory across restarts is lost.
        print(error.what());
    }
    print(describe(session) + " felled tree " + std::to_string(entity));
    broadcast(Protocol::entityMessage(entity, Protocol::felledTreeMessage), &session);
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

void Server::broadcast(const std::string& frame, Session* except) {
    // Appended once here and copied to each player at the flush, in a few
    // large runs, instead of once per player per frame.
    if (except != nullptr)
        except->noteOwnFrame(relayed.size(), frame.size());
    relayed += frame;
    scheduleFlush();
}

void Server::erase(Session& session) {
    const auto found = sessions.find(session.getId());
    if (found == sessions.end())
        return;
    const auto keep = found->second;
    sessions.erase(found);
    const auto player = std::find(players.begin(), players.end(), &session);
    if (player != players.end()) {
        players.erase(player);
        takenNames.erase(session.getNameKey());
        broadcast(Protocol::playerQuit(session.getNumber()), &session);
    }
}

std::string Server::describe(const Session& session) const {
    return "Player " + std::to_string(session.getNumber()) + " '" + session.getName() + "'";
}

void Server::print(const std::string& line) {
    log << line << std::endl;
}

} // namespace LUM::Server
