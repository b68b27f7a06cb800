#include "server/Protocol.hpp"
#include "server/Server.hpp"
#include "server/TextRules.hpp"

#include <asio/post.hpp>
#include <cassert>
#include <optional>
#include <shared_mutex>
#include <stdexcept>

// Joins and quits: who may join, who a newcomer's greeting lists, and how the
// others are told of comers and goers, at once or, when they come faster than
// a person reads, in batches.

namespace LUM::Server {

using Protocol::HelloResult;

namespace {

// How long a roster snapshot serves later joiners: the positions it lists
// are that old at most, and each player's next move mends them.
constexpr auto rosterLifetime = std::chrono::milliseconds(250);

} // namespace

void Server::handleHello(Session& session, const std::string& name) {
    if (!TextRules::isValidName(name))
        return refuse(session, name, static_cast<int>(HelloResult::BadName), "bad name");
    const auto now = Session::Clock::now();
    if (!addressLimits.join(session.getAddress(), now)) {
        offence(session.getAddress(), "too many joins a minute");
        return refuse(session, name, static_cast<int>(HelloResult::ServerFull), "too many joins a minute");
    }
    std::string key = TextRules::nameKey(name);
    // In a cluster the store settles names and numbers for the whole world.
    std::optional<std::uint32_t> claimed;
    if (cluster) {
        {
            std::shared_lock lock(playersLock);
            if (takenNames.contains(key)) {
                lock.unlock();
                return refuse(session, name, static_cast<int>(HelloResult::NameTaken), "name taken");
            }
        }
        if (!mayChange())
            return refuse(session, name, static_cast<int>(HelloResult::ServerFull), "world unavailable");
        try {
            claimed = store.claimName(key);
        } catch (const std::runtime_error& error) {
            storeHealthy = false;
            print(error.what());
            return refuse(session, name, static_cast<int>(HelloResult::ServerFull), "world unavailable");
        }
        if (!claimed)
            return refuse(session, name, static_cast<int>(HelloResult::NameTaken), "name taken");
    }
    // Made before the table is taken alone, and shared by the joiners of a moment.
    Roster listed = rosterSnapshot();
    std::size_t playing = 0;
    std::uint32_t number = 0;
    {
        std::unique_lock lock(playersLock);
        if (takenNames.contains(key) || players.size() >= config.maxPlayers) {
            const bool taken = takenNames.contains(key);
            lock.unlock();
            if (claimed && !taken)
                store.releaseName(key);
            return taken ? refuse(session, name, static_cast<int>(HelloResult::NameTaken), "name taken")
                         : refuse(session, name, static_cast<int>(HelloResult::ServerFull), "server full");
        }
        number = claimed ? *claimed : nextNumber++;
        takenNames.emplace(key, number);
        const Session::PlayerLimits limits{config.moveLimit,   config.moveWindow, config.chatLines,
                                           config.chatWindow,  config.fellLimit,  config.fellWindow,
                                           config.echoInterval};
        session.accept(number, name, std::move(key), limits);
        session.setPosition(GameWorld::startPosition);
        // Someone joined or left since the snapshot: the greeting must list exactly who is there.
        if (listed.version != rosterVersion)
            listed = buildRoster();
        seat(session, listed.frames);
        playing = players.size();
        countPlayers();
    }
    handshakeOver(session);
    log.about(session.getAddress().to_string(), "joins",
              "Player " + std::to_string(number) + " '" + name + "' joined from " + session.getPeer() + " (" +
                  std::to_string(playing) + " playing)");
}

void Server::refuse(Session& session, const std::string& name, int result, const char* why) {
    metrics.refused(why);
    log.refusal(session.getAddress().to_string(), why,
                "Refused '" + TextRules::printable(name) + "' from " + session.getPeer());
    session.queue(Protocol::helloAnswer(static_cast<HelloResult>(result)));
    handshakeOver(session);
    session.closeAfterFlush();
}

Server::Roster Server::rosterSnapshot() {
    Roster cached;
    {
        std::lock_guard guard(rosterLock);
        cached = roster;
    }
    // rosterLock is only ever taken inside playersLock, never around it.
    std::shared_lock lock(playersLock);
    if (cached.frames && cached.version == rosterVersion &&
        Session::Clock::now() - cached.at < rosterLifetime)
        return cached;
    return buildRoster();
}

Server::Roster Server::buildRoster() {
    assert(playersLock.held());
    auto frames = std::make_shared<std::string>();
    for (const auto& other : players)
        if (spots[other->getSpot()].announced)
            *frames +=
                Protocol::playerInfo(other->getNumber(), other->getName(), other->getPosition(), false);
    // The other servers' players, where this server last heard of them:
    // their next move mends a position heard long ago.
    for (const auto& [number, remote] : remotes)
        *frames += Protocol::playerInfo(
            number, remote->name,
            {remote->x.load(std::memory_order_relaxed), remote->y.load(std::memory_order_relaxed), 0}, false);
    Roster made{std::move(frames), rosterVersion, Session::Clock::now()};
    std::lock_guard guard(rosterLock);
    roster = made;
    return made;
}

bool Server::batching(Session::Clock::time_point now) {
    assert(playersLock.heldAlone());
    if (!batchDue && rosterRate.allow(now))
        return false;
    if (!batchDue) {
        batchDue = true;
        asio::post(io, [this] {
            if (!running)
                return;
            rosterTimer.expires_after(config.rosterBatch);
            rosterTimer.async_wait([this](const std::error_code& error) {
                if (!error && running)
                    announceBatch();
            });
        });
    }
    return true;
}

void Server::seat(Session& session, std::shared_ptr<const std::string> listed) {
    assert(playersLock.heldAlone());
    static const auto opening = std::make_shared<const std::string>(
        Protocol::helloAnswer(Protocol::HelloResult::Accepted) +
        Protocol::openChannel(Protocol::playerChannel, Protocol::playerStreamKind) +
        Protocol::openChannel(Protocol::chatChannel, Protocol::chatKind) +
        Protocol::openChannel(Protocol::worldChannel, Protocol::worldKind));
    // Nobody relays to the newcomer before it has a spot, so the greeting is
    // exactly the world that its next frames continue from.
    session.queueShared(opening);
    session.queueShared(std::move(listed));
    session.queueShared(world.greeting());

    const auto now = Session::Clock::now();
    const bool later = batching(now);
    if (!later) {
        const std::string joined =
            Protocol::playerInfo(session.getNumber(), session.getName(), GameWorld::startPosition, true);
        for (const auto& other : players)
            other->queue(joined);
        if (cluster)
            cluster->publishJoin({session.getNumber(), session.getName(), GameWorld::startPosition.x,
                                  GameWorld::startPosition.y},
                                 true);
    }
    std::size_t spotIndex = 0;
    if (freeSpots.empty()) {
        spotIndex = spotsUsed++;
    } else {
        spotIndex = freeSpots.back();
        freeSpots.pop_back();
    }
    session.place(spotIndex, ++joins);
    records[spotIndex] = std::make_unique<PlayerRecord>(map, GameWorld::startPosition, now);
    players.push_back(session.shared_from_this());
    PlayerSpot& spot = spots[spotIndex];
    spot.x = GameWorld::startPosition.x;
    spot.y = GameWorld::startPosition.y;
    spot.joinedAt = session.getJoinedAt();
    spot.session = &session;
    spot.announced = !later;
    session.gridCell = grid.insert(&spot, GameWorld::startPosition.x, GameWorld::startPosition.y);
    if (later)
        batchJoins.push_back({&session, spotIndex, session.getJoinedAt()});
    else
        ++rosterVersion;
}

void Server::announceBatch() {
    Worker& worker = *workers[0];
    assert(worker.onItsThread());
    std::unique_lock lock(playersLock);
    batchDue = false;
    // The block holds the joins, then the quits; each recipient gets the runs meant for it.
    Worker::SharedBlock& block = worker.freeBlock();
    block.bytes.clear();
    struct Told final {
        const Session* joiner; // null for a quit
        std::uint64_t joinsBy; // a quit reaches those who had joined by then
        Session::Run run;
    };
    std::vector<Told> told;
    for (const Seat& seated : batchJoins) {
        PlayerSpot& spot = spots[seated.spot];
        // Gone already, or its spot taken by a later join: the others never hear of it.
        if (spot.session != seated.session || spot.joinedAt != seated.joinedAt)
            continue;
        const std::size_t from = block.bytes.size();
        const Vesk::Math::Vector3 at = seated.session->getPosition();
        block.bytes += Protocol::playerInfo(seated.session->getNumber(), seated.session->getName(), at, true);
        if (cluster)
            cluster->publishJoin({seated.session->getNumber(), seated.session->getName(), at.x, at.y}, true);
        told.push_back({seated.session, 0, {from, block.bytes.size()}});
    }
    for (const auto& [number, joinsBy] : batchQuits) {
        const std::size_t from = block.bytes.size();
        block.bytes += Protocol::playerQuit(number);
        // The other servers' players hear of it with this server's own.
        if (cluster)
            cluster->publishQuit(number);
        told.push_back({nullptr, joinsBy, {from, block.bytes.size()}});
    }
    batchJoins.clear();
    batchQuits.clear();
    if (!told.empty()) {
        // One copy that every recipient shares: a crowd joining at once
        // would otherwise be copied into every player's queue.
        const auto shared = std::make_shared<const std::string>(block.bytes);
        Session::Runs runs;
        for (const auto& recipient : players) {
            runs.clear();
            for (const Told& item : told) {
                if (item.joiner == recipient.get() ||
                    (item.joiner == nullptr && recipient->getJoinedAt() > item.joinsBy))
                    continue;
                if (!runs.empty() && runs.back().second == item.run.first)
                    runs.back().second = item.run.second;
                else
                    runs.push_back(item.run);
            }
            if (runs.empty())
                continue;
            if (recipient->getWorker() != worker.getIndex())
                addToParcel(worker, block, *recipient, runs);
            else
                for (const auto& [from, to] : runs)
                    recipient->queueShared(shared, from, to, false);
        }
        for (Worker::Parcel* parcel : worker.filling)
            if (parcel != nullptr)
                parcel->shared = shared;
        sendParcels(worker, block);
    }
    // From here on, the newcomers' moves and lines reach the others, behind their joins.
    for (const Told& item : told)
        if (item.joiner != nullptr)
            spots[item.joiner->getSpot()].announced = true;
    ++rosterVersion;
}

} // namespace LUM::Server
