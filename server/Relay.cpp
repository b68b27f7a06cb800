#include "network/WorldMessages.hpp"
#include "server/Protocol.hpp"
#include "server/Server.hpp"
#include "server/TextRules.hpp"

#include <algorithm>
#include <asio/post.hpp>
#include <cassert>
#include <cmath>
#include <shared_mutex>
#include <utility>

// Relay and interest: who hears a player's moves, chat and world changes, and how
// they travel between the worker threads to each recipient's queue.

namespace LUM::Server {

using Network::Packet;
using Protocol::ClientMessage;

namespace {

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

// A claim this far from where the player could be gets the client told where it stands.
constexpr float correctionDistance = 300.0f;

// A speed no character reaches is held to one it does: other clients carry a
// player on at the speed they last heard.
Vesk::Math::Vector3 believableSpeed(const Vesk::Math::Vector3& speed, float top) {
    Vesk::Math::Vector3 held = speed;
    const float ground = std::hypot(speed.x, speed.y);
    if (ground > top) {
        held.x *= top / ground;
        held.y *= top / ground;
    }
    held.z = std::clamp(held.z, -1200.0f, 500.0f);
    return held;
}

std::string framed(Network::Packet packet) {
    packet.computeCrc();
    return packet.serialize();
}

} // namespace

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
    for (const auto& session : worker.getSessions()) {
        Session& sender = *session;
        if (sender.getState() != Session::State::Playing || (!sender.far.pending && !sender.distant.pending))
            continue;
        const bool far =
            sender.far.pending && now >= sender.far.dueAt &&
            due(sender.far, sender.latestPosition, sender.latestSpeed, true, now, config.farInterval);
        const bool distant =
            sender.distant.pending && now >= sender.distant.dueAt &&
            due(sender.distant, sender.latestPosition, sender.latestSpeed, true, now, config.distantInterval);
        if (far || distant) {
            relay(sender, sender.latestMove, {false, far, distant});
            publishMove(sender, sender.latestMove, {false, far, distant});
        }
    }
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

void Server::relayMove(Session& session, const Vesk::Math::Vector3& claimed,
                       const Vesk::Math::Vector3& claimedSpeed) {
    // A NaN or infinity would poison every other client's physics.
    if (!isFinite(claimed) || !isFinite(claimedSpeed))
        return;
    const auto received = Session::Clock::now();
    if (!session.allowMove(received))
        return;
    PlayerRecord& record = *records[session.getSpot()];
    Vesk::Math::Vector3 position = claimed;
    Vesk::Math::Vector3 speed = claimedSpeed;
    if (config.checks) {
        position = record.move(claimed, received);
        speed = believableSpeed(claimedSpeed, record.getSpeed().unitsPerSecond);
        // A client far from where it could be is told, at most once a second.
        if (record.getStray() > correctionDistance && received - record.toldAt >= std::chrono::seconds(1)) {
            record.toldAt = received;
            session.queue(framed(Network::WorldMessages::position(position)));
            refused(session, "moved too fast");
        }
    } else {
        record.place(claimed, received);
    }
    if (record.dragging)
        world.moved(session.getNumber(), position);
    std::string frame = Protocol::playerMove(session.getNumber(), position, speed);
    std::shared_lock lock(playersLock);
    session.setPosition(position);
    PlayerSpot& spot = spots[session.getSpot()];
    spot.x.store(position.x, std::memory_order_relaxed);
    spot.y.store(position.y, std::memory_order_relaxed);
    session.gridCell = grid.move(&spot, session.gridCell, position.x, position.y);
    if (!config.interest) {
        relay(session, frame, everyone, true, received);
        publishMove(session, frame, everyone);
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
    relay(session, frame, {true, far, distant}, true, received);
    publishMove(session, frame, {true, far, distant});
    session.latestMove = std::move(frame);
    session.latestPosition = position;
    session.latestSpeed = speed;
}

void Server::relay(Session& sender, std::string_view frame, Audience audience, bool fromPlayer,
                   Session::Clock::time_point received) {
    assert(sender.onItsThread() && playersLock.held());
    // The others hear a player's moves and lines only once they were told it joined.
    if (fromPlayer && !spots[sender.getSpot()].announced)
        return;
    Worker& worker = *workers[sender.getWorker()];
    if (!worker.handOutScheduled)
        scheduleHandOut(worker);
    worker.relayed.push_back({&sender, worker.block.size(), frame.size(), audience, joins.load(), received});
    worker.block.append(frame);
}

void Server::scheduleHandOut(Worker& worker) {
    worker.handOutScheduled = true;
    const auto handOut = [this, &worker] {
        worker.handOutScheduled = false;
        deliverRelayed(worker);
    };
    const auto spacing = std::min(config.handOutIntervalPerPlayer * static_cast<long>(pacedBy.load()),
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
    assert(worker.onItsThread());
    if (worker.relayed.empty())
        return;
    worker.lastHandOut = Session::Clock::now();
    std::shared_lock lock(playersLock);
    std::size_t used = 0;
    const std::uint64_t handOut = ++worker.handOut;
    std::vector<PlayerSpot*>& around = worker.around;
    std::uint64_t relays = 0;
    for (const Worker::Relayed& item : worker.relayed) {
        const bool timed = worker.timing != nullptr && item.received != Session::Clock::time_point{};
        ++worker.moveStamp;
        const Audience audience = item.audience;
        const bool all = audience.near && audience.far && audience.distant;
        const Vesk::Math::Vector3 from = item.sender != nullptr
                                             ? item.sender->getPosition()
                                             : Vesk::Math::Vector3{item.fromX, item.fromY, 0};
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
            ++relays;
            if (timed)
                worker.noteMove(recipient->getWorker(), item.received);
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
    if (worker.timing != nullptr)
        worker.passMovesOn();
    Metrics::Shard::add(metrics.shard(worker.getIndex()).relays, relays);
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
            if (spot.session != entry.recipient || spot.joinedAt != entry.joinedAt)
                continue;
            const auto mine = runs.subspan(entry.firstRun, entry.endRun - entry.firstRun);
            if (parcel.shared == nullptr)
                entry.recipient->queue(block.bytes, mine);
            else
                for (const auto& [from, to] : mine)
                    entry.recipient->queueShared(parcel.shared, from, to, false);
        }
    }
    if (!parcel.moves.empty()) {
        std::vector<Session::Clock::time_point>& unsent = workers[parcel.to]->unsent;
        unsent.insert(unsent.end(), parcel.moves.begin(), parcel.moves.end());
    }
    parcel.shared.reset();
    // Its worker may reuse either from here on.
    block.readers.fetch_sub(1, std::memory_order_release);
    parcel.busy.store(false, std::memory_order_release);
}

void Server::tellEveryone(const std::string& frame, const Session& leaving) {
    assert(playersLock.heldAlone());
    Worker& worker = *workers[leaving.getWorker()];
    assert(worker.onItsThread());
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
    parcel->entries.push_back({&recipient, recipient.getSpot(), recipient.getJoinedAt(), parcel->runs.size(),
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
    const auto now = Session::Clock::now();
    if (!session.allowChat(now) || !addressLimits.chat(session.getAddress(), now))
        return;
    // Cut first: removing controls only shortens the line, never splits a character.
    const std::string line = TextRules::chatLine(TextRules::cutAtCharacter(text, config.chatMaxBytes));
    log.about(session.getAddress().to_string(), "chat lines",
              "Chat from " + describe(session) + ": " + TextRules::printable(line));
    const std::string frame = Protocol::chatLine(session.getNumber(), line);
    std::shared_lock lock(playersLock);
    relay(session, frame, everyone);
    publishFrames(session, false, frame);
}

void Server::relayEntityMessage(Session& session, std::uint32_t entity, const std::string& name) {
    // Only a felled tree travels: relaying any name would let one player send
    // arbitrary messages to entities on everyone's machine.
    if (name != Protocol::felledTreeMessage || entity == 0)
        return;
    const auto now = Session::Clock::now();
    if (!session.allowFelling(now) || !addressLimits.fell(session.getAddress(), now))
        return refused(session, "fellings too fast");
    GameWorld::Outcome outcome =
        mayChange()
            ? world.fell(entity, *records[session.getSpot()], now)
            : GameWorld::Outcome{
                  GameWorld::Outcome::Verdict::Refused, {}, world.stateFrames(entity), "world unavailable"};
    // A felling names no player, so it need not wait for the others to be told the sender joined.
    settle(session, outcome, false);
    countChange(session, outcome, Metrics::Change::Fell);
    if (outcome.verdict == GameWorld::Outcome::Verdict::Accepted)
        log.about(session.getAddress().to_string(), "fellings",
                  describe(session) + " felled tree " + std::to_string(entity));
}

void Server::changeWorld(Session& session, ClientMessage& message) {
    using Kind = ClientMessage::Kind;
    namespace W = Network::WorldMessages;
    PlayerRecord& record = *records[session.getSpot()];
    const auto now = Session::Clock::now();
    if (message.kind == Kind::Roads) {
        const bool open = mayChange();
        for (const W::RoadTile& tile : message.roads) {
            const char* cause = !open                      ? "world unavailable"
                                : !record.roads.allow(now) ? "roads too fast"
                                                           : nullptr;
            GameWorld::Outcome outcome =
                cause == nullptr
                    ? world.road(tile, record)
                    : GameWorld::Outcome{
                          GameWorld::Outcome::Verdict::Refused, {}, world.roadFrame(tile.x, tile.y), cause};
            settle(session, outcome);
            countChange(session, outcome, Metrics::Change::Road);
        }
        return;
    }
    const bool open = mayChange();
    if (!open || !record.actions.allow(now)) {
        GameWorld::Outcome outcome{GameWorld::Outcome::Verdict::Refused,
                                   {},
                                   world.stateFrames(message.entity),
                                   open ? "changes too fast" : "world unavailable"};
        return settle(session, outcome);
    }
    GameWorld::Outcome outcome;
    switch (message.kind) {
    case Kind::Chop:
        outcome = world.chop(message.chop, session.getNumber(), record, now);
        break;
    case Kind::Strip:
        outcome = world.strip(message.entity, record);
        break;
    case Kind::Trim:
        outcome = world.trim(message.entity, record);
        break;
    case Kind::Tie:
        outcome = world.tie(message.entity, session.getNumber(), record);
        if (outcome.verdict == GameWorld::Outcome::Verdict::Accepted)
            record.dragging = true;
        break;
    case Kind::Untie:
        outcome = world.untie(message.entity, session.getNumber());
        if (outcome.verdict == GameWorld::Outcome::Verdict::Accepted)
            record.dragging = false;
        break;
    default:
        return;
    }
    settle(session, outcome);
    countChange(session, outcome, message.kind);
}

void Server::settle(Session& session, GameWorld::Outcome& outcome, bool namesSender) {
    switch (outcome.verdict) {
    case GameWorld::Outcome::Verdict::Accepted: {
        // Relayed under the table's shared side, so that a greeting, made
        // with the table held alone, either holds the change or is followed by it.
        std::shared_lock lock(playersLock);
        relay(session, outcome.relay, everyone, namesSender);
        publishFrames(session, true, outcome.relay);
        break;
    }
    case GameWorld::Outcome::Verdict::Refused:
        if (!outcome.correction.empty())
            session.queue(outcome.correction);
        refused(session, outcome.cause);
        break;
    case GameWorld::Outcome::Verdict::Unchanged:
        break;
    }
}

void Server::refused(Session& session, const char* cause) {
    metrics.refused(cause);
    // The log writes a few of each cause from an address and summarises the rest.
    log.refusal(session.getAddress().to_string(), cause,
                "Refused a change of " + describe(session) + " from " + session.getPeer());
}

} // namespace LUM::Server
