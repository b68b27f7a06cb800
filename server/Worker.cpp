#include "server/Worker.hpp"

#include <algorithm>
#include <asio/post.hpp>
#include <cassert>
#include <exception>

namespace LUM::Server {

Worker::Worker(asio::io_context& loop, unsigned place, Spacing flushSpacing)
    : context(&loop), index(place), spacing(flushSpacing), flushTimer(loop) {}

Worker::Worker(unsigned place, Spacing flushSpacing)
    // One thread runs each loop; others only post to it.
    : owned(std::make_unique<asio::io_context>(1)), context(owned.get()), index(place), spacing(flushSpacing),
      flushTimer(*owned) {}

Worker::~Worker() {
    if (thread.joinable()) {
        work.reset();
        owned->stop();
        thread.join();
    }
}

void Worker::start(std::function<void(const std::string&)> failed) {
    if (!owned)
        return;
    work.emplace(owned->get_executor());
    thread = std::thread([this, failed = std::move(failed)] {
        for (;;) {
            try {
                owned->run();
                return;
            } catch (const std::exception& error) {
                failed(error.what());
            }
        }
    });
}

void Worker::stop(const std::function<void()>& last) {
    if (!owned) {
        last();
        flushTimer.cancel();
        return;
    }
    asio::post(*owned, [this, last] {
        last();
        flushTimer.cancel();
    });
    work.reset();
    if (thread.joinable())
        thread.join();
}

void Worker::markDirty(std::shared_ptr<Session> session) {
    bool schedule = false;
    {
        std::lock_guard lock(dirtyLock);
        dirty.push_back(std::move(session));
        schedule = !flushScheduled;
        flushScheduled = true;
    }
    if (schedule)
        asio::post(*context, [this] { scheduleFlush(); });
}

void Worker::scheduleFlush() {
    const auto interval =
        std::clamp(spacing.perPlayer * static_cast<long>(spacing.players->load(std::memory_order_relaxed)),
                   spacing.min, spacing.max);
    const auto due = lastFlush + interval;
    if (Session::Clock::now() >= due) {
        // Runs after the handlers that are already due, so one write carries
        // everything this turn of the loop queued for a peer.
        asio::post(*context, [this] { flushAll(); });
        return;
    }
    // Flushed a moment ago: under load a write per peer per short turn would
    // cost more system calls than the relay itself, so wait out the interval.
    flushTimer.expires_at(due);
    flushTimer.async_wait([this](const std::error_code& error) {
        if (!error)
            flushAll();
    });
}

void Worker::flushAll() {
    lastFlush = Session::Clock::now();
    {
        std::lock_guard lock(dirtyLock);
        flushing.swap(dirty);
    }
    // Ending a peer here may queue its quit for others, and others keep
    // queueing meanwhile: what comes in now waits for the next flush.
    for (auto& session : flushing)
        session->flush();
    flushing.clear();
    if (timing != nullptr && !unsent.empty()) {
        const auto now = Session::Clock::now();
        for (const auto received : unsent)
            timing->observe(now - received);
        unsent.clear();
    }
    bool again = false;
    {
        std::lock_guard lock(dirtyLock);
        again = !dirty.empty();
        flushScheduled = again;
    }
    if (again)
        scheduleFlush();
}

Worker::SharedBlock& Worker::freeBlock() {
    for (const auto& block : blocks)
        if (block->readers.load(std::memory_order_acquire) == 0)
            return *block;
    return *blocks.emplace_back(std::make_unique<SharedBlock>());
}

Worker::Parcel& Worker::freeParcel(unsigned to) {
    if (to >= parcels.size())
        parcels.resize(to + 1);
    Parcel* parcel = nullptr;
    for (const auto& spare : parcels[to])
        if (!spare->busy.load(std::memory_order_acquire)) {
            parcel = spare.get();
            break;
        }
    if (parcel == nullptr)
        parcel = parcels[to].emplace_back(std::make_unique<Parcel>()).get();
    parcel->busy.store(true, std::memory_order_relaxed);
    parcel->entries.clear();
    parcel->runs.clear();
    parcel->moves.clear();
    parcel->to = to;
    return *parcel;
}

void Worker::passMovesOn() {
    for (std::size_t to = 0; to < movesFor.size(); ++to) {
        auto& moves = movesFor[to];
        if (moves.empty())
            continue;
        if (to == index)
            unsent.insert(unsent.end(), moves.begin(), moves.end());
        else if (to < filling.size() && filling[to] != nullptr)
            filling[to]->moves.swap(moves);
        moves.clear();
    }
}

namespace {

// Spares kept for each other worker: a hand-out needs one, and a few more
// cover the parcels that wait on a busy loop.
constexpr std::size_t spareParcels = 4;
constexpr std::size_t spareBlocks = 8;

// Gives back the room of a list or buffer holding far less than it could.
template <typename Container> bool shrinkIfOversized(Container& container, std::size_t used) {
    if (container.capacity() <= 4 * used + 64)
        return false;
    Container smaller;
    smaller.reserve(used);
    smaller.assign(container.begin(), container.end());
    container.swap(smaller);
    return true;
}

} // namespace

void Worker::add(std::shared_ptr<Session> session) {
    assert(onItsThread());
    sessions.push_back(std::move(session));
}

void Worker::closeAll() {
    assert(onItsThread());
    for (auto& session : sessions)
        session->close();
    sessions.clear();
    relayed.clear();
    block.clear();
}

bool Worker::trim() {
    assert(onItsThread());
    bool freed = false;
    // A worker that handed nothing out since the last trim keeps no spares
    // at all: the crowd that needed them is gone, and the next hand-out
    // makes what it needs again.
    const bool idle = handOut == handOutAtTrim;
    handOutAtTrim = handOut;
    const std::size_t keepParcels = idle ? 0 : spareParcels;
    const std::size_t keepBlocks = idle ? 0 : spareBlocks;
    for (auto& spares : parcels) {
        std::size_t kept = 0;
        std::erase_if(spares, [&](const std::unique_ptr<Parcel>& parcel) {
            if (parcel->busy.load(std::memory_order_acquire))
                return false;
            if (kept++ >= keepParcels)
                return freed = true;
            freed |= shrinkIfOversized(parcel->entries, parcel->entries.size());
            freed |= shrinkIfOversized(parcel->runs, parcel->runs.size());
            return false;
        });
    }
    std::size_t keptBlocks = 0;
    std::erase_if(blocks, [&](const std::unique_ptr<SharedBlock>& spare) {
        if (spare->readers.load(std::memory_order_acquire) != 0)
            return false;
        if (keptBlocks++ >= keepBlocks)
            return freed = true;
        freed |= shrinkIfOversized(spare->bytes, spare->bytes.size());
        return false;
    });
    freed |= shrinkIfOversized(sessions, sessions.size());
    if (relayed.empty()) {
        freed |= shrinkIfOversized(relayed, 0);
        freed |= shrinkIfOversized(block, 0);
    }
    // A slot per recipient of the last hand-out is all the next ones need.
    const std::size_t players = spacing.players->load(std::memory_order_relaxed);
    if ((idle || slots.size() > players + 64) && !handOutScheduled) {
        freed |= slots.size() > (idle ? 0 : std::min(slots.size(), players));
        slots.resize(idle ? 0 : std::min(slots.size(), players));
        freed |= shrinkIfOversized(slots, slots.size());
    }
    freed |= shrinkIfOversized(around, around.size());
    freed |= shrinkIfOversized(unsent, unsent.size());
    std::lock_guard lock(dirtyLock);
    if (!flushScheduled) {
        freed |= shrinkIfOversized(dirty, dirty.size());
        freed |= shrinkIfOversized(flushing, 0);
    }
    return freed;
}

void Worker::forget(const Session& session) {
    const auto found = std::find_if(sessions.begin(), sessions.end(),
                                    [&](const auto& mine) { return mine.get() == &session; });
    if (found != sessions.end()) {
        *found = std::move(sessions.back());
        sessions.pop_back();
    }
}

} // namespace LUM::Server
