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

// Where every character starts, and the size of the map around it.
constexpr Vesk::Math::Vector3 startPosition{11520.0f, 11520.0f, 0.0f};
constexpr float mapExtent = 23040.0f;
// A view-sized cell: a search for what is in view looks at a few of them.
constexpr float gridCell = 1000.0f;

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

bool same(const Vesk::Math::Vector3& a, const Vesk::Math::Vector3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

constexpr Audience everyone{true, true, true};

// Whether a band's update goes out now: when it is due, or when the state the
// band last heard has changed in a way it must hear at once. Updates the band.
bool due(Session::Band& band, const Vesk::Math::Vector3& position, const Vesk::Math::Vector3& speed,
         bool urgent, Session::Clock::time_point now, std::chrono::milliseconds interval) {
    if (!urgent && now < band.dueAt) {
        band.pending = true;
        return false;
    }
    band.position = position;
    band.speed = speed;
    band.sentAt = now;
    band.dueAt = now + interval;
    band.pending = false;
    return true;
}

// How far, on the ground, `position` is from where the band's last state
// carries a player by `now`: the drift a client's copy of it has gathered.
float drift(const Session::Band& band, const Vesk::Math::Vector3& position, Session::Clock::time_point now) {
    const float elapsed = std::chrono::duration<float>(now - band.sentAt).count();
    return std::hypot(band.position.x + band.speed.x * elapsed - position.x,
                      band.position.y + band.speed.y * elapsed - position.y);
}

} // namespace

Server::Server(asio::io_context& context, ServerConfig serverConfig, WorldStore& worldStore,
               std::ostream& out)
    : io(context), config(std::move(serverConfig)), world(worldStore), log(out), acceptor(context),
      sweepTimer(context), acceptRetry(context), spots(config.maxPlayers), grid(mapExtent, gridCell) {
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
    felled = world.getFelledTrees();
    felledSet.insert(felled.begin(), felled.end());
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
    print("Listening on " + config.bind + ":" + std::to_string(port) + " (world file '" + world.getPath() +
          "', " + std::to_string(felled.size()) + " felled trees, up to " +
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

void Server::scheduleInterestTick(Worker& worker, asio::steady_timer& timer) {
    timer.expires_after(config.interestTick);
    timer.async_wait([this, &worker, &timer](const std::error_code& error) {
        if (error || !running)
            return;
        interestTick(worker);
        scheduleInterestTick(worker, timer);
    });
}

void Server::interestTick(Worker& worker) {
    // Sends the coalesced state of every player here whose far or distant
    // update fell due without a move to carry it, such as one who stopped.
    const auto now = Session::Clock::now();
    std::shared_lock lock(playersLock);
    for (const auto& session : worker.sessions) {
        Session& sender = *session;
        if (sender.getState() != Session::State::Playing || (!sender.far.pending && !sender.distant.pending))
            continue;
        const bool far =
            sender.far.pending && now >= sender.far.dueAt &&
            due(sender.far, sender.latestPosition, sender.latestSpeed, true, now, config.farInterval);
        const bool distant =
            sender.distant.pending && now >= sender.distant.dueAt &&
            due(sender.distant, sender.latestPosition, sender.latestSpeed, true, now, config.distantInterval);
        if (far || distant)
            relay(sender, sender.latestMove, {false, far, distant});
    }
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
        session.setPosition(startPosition);
        session.chatLimiter = std::make_unique<RateLimiter>(config.chatLines, config.chatWindow);
        session.moveLimiter = std::make_unique<RateLimiter>(config.moveLimit, config.moveWindow);
        session.fellLimiter = std::make_unique<RateLimiter>(config.fellLimit, config.fellWindow);

        // Nobody relays while the table is held, so the greeting is exactly
        // the world that the newcomer's next frames continue from.
        std::string greeting = Protocol::helloAnswer(HelloResult::Accepted);
        greeting += Protocol::openChannel(Protocol::playerChannel, Protocol::playerStreamKind);
        greeting += Protocol::openChannel(Protocol::chatChannel, Protocol::chatKind);
        for (const auto& other : players)
            greeting +=
                Protocol::playerInfo(other->getNumber(), other->getName(), other->getPosition(), false);
        const std::string tree = Protocol::entityMessage(0, Protocol::felledTreeMessage);
        greeting.reserve(greeting.size() + tree.size() * felled.size());
        for (const std::uint32_t entity : felled)
            greeting += Protocol::entityMessage(entity, Protocol::felledTreeMessage);
        session.allowBurst(greeting.size());
        session.queue(greeting);

        const std::string joined = Protocol::playerInfo(number, name, startPosition, true);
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
        PlayerSpot& spot = spots[session.spot];
        spot.x = startPosition.x;
        spot.y = startPosition.y;
        spot.joinedAt = session.joinedAt;
        spot.session = &session;
        session.gridCell = grid.insert(&spot, startPosition.x, startPosition.y);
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

Server::Band Server::bandOf(const Vesk::Math::Vector3& from, float toX, float toY) const {
    const float dx = std::abs(toX - from.x);
    const float dy = std::abs(toY - from.y);
    const float nearX = config.viewHalfWidth + config.interestMargin;
    const float nearY = config.viewHalfHeight + config.interestMargin;
    if (dx <= nearX && dy <= nearY)
        return Band::Near;
    if (dx <= nearX + config.horizon && dy <= nearY + config.horizon)
        return Band::Far;
    return Band::Distant;
}

void Server::relayMove(Session& session, const Vesk::Math::Vector3& position,
                       const Vesk::Math::Vector3& speed) {
    // A NaN or infinity would poison every other client's physics.
    if (!isFinite(position) || !isFinite(speed))
        return;
    if (!session.moveLimiter->allow(Session::Clock::now()))
        return;
    std::string frame = Protocol::playerMove(session.getNumber(), position, speed);
    std::shared_lock lock(playersLock);
    session.setPosition(position);
    PlayerSpot& spot = spots[session.spot];
    spot.x.store(position.x, std::memory_order_relaxed);
    spot.y.store(position.y, std::memory_order_relaxed);
    session.gridCell = grid.move(&spot, session.gridCell, position.x, position.y);
    if (!config.interest) {
        relay(session, frame, everyone);
        return;
    }
    const auto now = Session::Clock::now();
    // A client carries a player on at the last speed it heard: a change of
    // speed reaches those about to see it at once, the rest once it shows.
    const bool far =
        due(session.far, position, speed, !same(speed, session.far.speed), now, config.farInterval);
    const bool distant =
        due(session.distant, position, speed, drift(session.distant, position, now) > config.distantDrift,
            now, config.distantInterval);
    relay(session, frame, {true, far, distant});
    session.latestMove = std::move(frame);
    session.latestPosition = position;
    session.latestSpeed = speed;
}

void Server::relay(Session& sender, std::string_view frame, Audience audience) {
    Worker& worker = *workers[sender.getWorker()];
    if (!worker.handOutScheduled)
        scheduleHandOut(worker);
    worker.relayed.push_back({&sender, worker.block.size(), frame.size(), audience, joins.load()});
    worker.block.append(frame);
}

void Server::scheduleHandOut(Worker& worker) {
    worker.handOutScheduled = true;
    const auto handOut = [this, &worker] {
        worker.handOutScheduled = false;
        deliverRelayed(worker);
    };
    const auto spacing = std::min(config.handOutIntervalPerPlayer * static_cast<long>(playerCount.load()),
                                  config.maxHandOutInterval);
    const auto due = worker.lastHandOut + spacing;
    if (Session::Clock::now() >= due) {
        // After the reads already due on this loop, so that one hand-out carries them all.
        asio::post(worker.getContext(), handOut);
        return;
    }
    asio::steady_timer& timer = *handOutTimers[worker.getIndex()];
    timer.expires_at(due);
    timer.async_wait([handOut](const std::error_code& error) {
        if (!error)
            handOut();
    });
}

void Server::deliverRelayed(Worker& worker) {
    if (worker.relayed.empty())
        return;
    worker.lastHandOut = Session::Clock::now();
    std::shared_lock lock(playersLock);
    std::size_t used = 0;
    const std::uint64_t handOut = ++worker.handOut;
    std::vector<PlayerSpot*>& around = worker.around;
    for (const Worker::Relayed& item : worker.relayed) {
        const Audience audience = item.audience;
        const bool all = audience.near && audience.far && audience.distant;
        const Vesk::Math::Vector3 from = item.sender->getPosition();
        // `near` when the caller already knows the recipient is in view.
        const auto offer = [&](const PlayerSpot& spot, bool near) {
            Session* recipient = spot.session;
            if (recipient == nullptr || recipient == item.sender || spot.joinedAt > item.joins)
                return;
            if (!all) {
                const Band band = near ? Band::Near
                                       : bandOf(from, spot.x.load(std::memory_order_relaxed),
                                                spot.y.load(std::memory_order_relaxed));
                if (!((band == Band::Near && audience.near) || (band == Band::Far && audience.far) ||
                      (band == Band::Distant && audience.distant)))
                    return;
            }
            Worker::SlotOf& slot = worker.slotOf[static_cast<std::size_t>(&spot - spots.data())];
            if (slot.handOut != handOut) {
                slot.handOut = handOut;
                slot.index = used++;
                if (slot.index == worker.slots.size())
                    worker.slots.emplace_back();
                worker.slots[slot.index].first = recipient;
                worker.slots[slot.index].second.clear();
                slot.runEnd = std::string::npos;
            }
            Session::Runs& runs = worker.slots[slot.index].second;
            if (slot.runEnd == item.offset)
                runs.back().second = item.offset + item.size;
            else
                runs.emplace_back(item.offset, item.offset + item.size);
            slot.runEnd = item.offset + item.size;
        };
        if (audience.distant) {
            for (std::size_t i = 0; i < spotsUsed; ++i)
                offer(spots[i], false);
            continue;
        }
        // Those in the grid cells around cover every band asked for; those in
        // cells wholly in view need no look at where they stand.
        const float nearX = config.viewHalfWidth + config.interestMargin;
        const float nearY = config.viewHalfHeight + config.interestMargin;
        const float reach = audience.far ? config.horizon : 0.0f;
        const std::size_t inView =
            grid.collectAround(from.x, from.y, nearX + reach, nearY + reach, nearX, nearY, around);
        for (std::size_t i = 0; i < around.size(); ++i)
            offer(*around[i], i < inView);
    }
    // This worker's players are queued here; the others' are parcelled out to
    // their own workers. The block changes places with a free one, so that
    // the next hand-out gathers into a buffer already grown.
    Worker::SharedBlock& block = worker.freeBlock();
    block.bytes.swap(worker.block);
    for (std::size_t i = 0; i < used; ++i) {
        auto& [recipient, runs] = worker.slots[i];
        if (recipient->getWorker() == worker.getIndex())
            recipient->queue(block.bytes, runs);
        else
            addToParcel(worker, block, *recipient, runs);
    }
    sendParcels(worker, block);
    worker.relayed.clear();
    worker.block.clear();
}

void Server::openParcel(Worker::Parcel& parcel) {
    if (!running)
        return;
    Worker::SharedBlock& block = *parcel.block;
    {
        std::shared_lock lock(playersLock);
        const std::span<const Session::Run> runs(parcel.runs);
        for (const Worker::Parcel::Entry& entry : parcel.entries) {
            // A spot is taken again only by a later join, so the same spot and
            // join are the same player.
            const PlayerSpot& spot = spots[entry.spot];
            if (spot.session == entry.recipient && spot.joinedAt == entry.joinedAt)
                entry.recipient->queue(block.bytes,
                                       runs.subspan(entry.firstRun, entry.endRun - entry.firstRun));
        }
    }
    // Its worker may reuse either from here on.
    block.readers.fetch_sub(1, std::memory_order_release);
    parcel.busy.store(false, std::memory_order_release);
}

void Server::tellEveryone(const std::string& frame, const Session& leaving) {
    Worker& worker = *workers[leaving.getWorker()];
    Worker::SharedBlock& block = worker.freeBlock();
    block.bytes.assign(frame);
    const Session::Run whole{0, frame.size()};
    for (const auto& other : players) {
        if (other->getWorker() == worker.getIndex())
            other->queue(frame);
        else
            addToParcel(worker, block, *other, std::span<const Session::Run>(&whole, 1));
    }
    sendParcels(worker, block);
}

void Server::addToParcel(Worker& worker, Worker::SharedBlock& block, Session& recipient,
                         std::span<const Session::Run> runs) {
    const unsigned to = recipient.getWorker();
    if (worker.filling.size() <= to)
        worker.filling.resize(workers.size(), nullptr);
    Worker::Parcel*& parcel = worker.filling[to];
    if (parcel == nullptr) {
        parcel = &worker.freeParcel(to);
        parcel->block = &block;
    }
    parcel->entries.push_back({&recipient, recipient.spot, recipient.joinedAt, parcel->runs.size(),
                               parcel->runs.size() + runs.size()});
    parcel->runs.insert(parcel->runs.end(), runs.begin(), runs.end());
}

void Server::sendParcels(Worker& worker, Worker::SharedBlock& block) {
    unsigned count = 0;
    for (const Worker::Parcel* parcel : worker.filling)
        count += parcel != nullptr ? 1 : 0;
    // Every reader is counted before the first can finish.
    block.readers.store(count, std::memory_order_relaxed);
    for (std::size_t to = 0; to < worker.filling.size(); ++to)
        if (Worker::Parcel* parcel = std::exchange(worker.filling[to], nullptr))
            asio::post(workers[to]->getContext(), [this, parcel] { openParcel(*parcel); });
}

void Server::relayChat(Session& session, const std::string& text) {
    if (!session.chatLimiter->allow(Session::Clock::now()))
        return;
    // Cut first: removing controls only shortens the line, never splits a character.
    const std::string line = TextRules::chatLine(TextRules::cutAtCharacter(text, config.chatMaxBytes));
    print("Chat from " + describe(session) + ": " + TextRules::printable(line));
    std::shared_lock lock(playersLock);
    relay(session, Protocol::chatLine(session.getNumber(), line), everyone);
}

void Server::relayEntityMessage(Session& session, std::uint32_t entity, const std::string& name) {
    // Only a felled tree travels: relaying any name would let one player send
    // arbitrary messages to entities on everyone's machine.
    if (name != Protocol::felledTreeMessage || entity == 0)
        return;
    {
        std::lock_guard lock(felledLock);
        if (felledSet.contains(entity))
            return;
    }
    if (!session.fellLimiter->allow(Session::Clock::now()))
        return;
    {
        std::shared_lock lock(playersLock);
        {
            std::lock_guard felledGuard(felledLock);
            // Another player may have felled it a moment ago.
            if (!felledSet.insert(entity).second)
                return;
            felled.push_back(entity);
            // The world file is written from one loop, in the order the trees
            // fell; stopping lets these run before that loop returns.
            asio::post(io, [this, entity] {
                try {
                    world.fellTree(entity);
                } catch (const std::runtime_error& error) {
                    // The others still see the tree fall; only its memory across restarts is lost.
                    print(error.what());
                }
            });
        }
        relay(session, Protocol::entityMessage(entity, Protocol::felledTreeMessage), everyone);
    }
    print(describe(session) + " felled tree " + std::to_string(entity));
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
            tellEveryone(Protocol::playerQuit(session.getNumber()), session);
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
