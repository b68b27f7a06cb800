/*
 * Moves bytes between one socket and its owner. Inbound, read() and onRead() take turns: each
 * chunk joins `inbox`, whole frames are cut from its front for onFrame(), and only then does the
 * next read start. Outbound, queue() and queueShared() fill `outbox` and `sharedOut` under
 * `outLock` and ask the owner for a flush; flush() moves both into `writing` and `sharedWriting`,
 * and onWritten() asks again if more came meanwhile. accept() must come before allowMove(),
 * allowChat() and allowFelling(), whose limiters it creates.
 */
#include "server/Session.hpp"

#include <algorithm>
#include <asio/write.hpp>
#include <cassert>

namespace LUM::Server {

using Network::Packet;

namespace {

// An emptied buffer keeps its room while recent writes needed about as much,
// so steady traffic allocates nothing; the room a burst took (a newcomer's
// greeting, the backlog after a stall, a long line read) is given back instead
// of being held for the rest of the session.
constexpr std::size_t keptBufferBytes = 4096;
constexpr std::size_t roomPerRecentByte = 4;

// Swapping with a fresh string frees the room, which clear() would keep. With 2000 recent bytes
// the bound is 8000, so a capacity of 9000 is released; with 500 the floor of 4096 applies.
void releaseIfOversized(std::string& emptied, std::size_t recentBytes) {
    if (emptied.empty() && emptied.capacity() > std::max(keptBufferBytes, roomPerRecentByte * recentBytes))
        std::string().swap(emptied);
}

} // namespace

// The budgets read the member `limits`, which is declared, and so initialised, before them. With
// the defaults, frames get a burst of 40 * 5 = 200 and a tolerance of 400. For bytes, 16384 * 5 =
// 81920 is below `minByteBurst`, so the burst is 140000, while the tolerance of 163840 stands.
Session::Session(asio::ip::tcp::socket connected, SessionOwner& sessionOwner, const Limits& sessionLimits,
                 std::uint64_t sessionId, unsigned workerIndex)
    : socket(std::move(connected)), owner(sessionOwner), limits(sessionLimits), id(sessionId),
      worker(workerIndex), connectedAt(Clock::now()), lastFrameAt(connectedAt.time_since_epoch().count()),
      frames(limits.framesPerSecond, limits.framesPerSecond * limits.burstSeconds,
             limits.framesPerSecond * limits.toleranceSeconds, connectedAt),
      bytesIn(limits.bytesPerSecond,
              std::max(limits.minByteBurst, limits.bytesPerSecond * limits.burstSeconds),
              std::max(limits.minByteBurst, limits.bytesPerSecond * limits.toleranceSeconds), connectedAt) {
    std::error_code error;
    const auto remote = socket.remote_endpoint(error);
    peer = error ? std::string("unknown peer")
                 : remote.address().to_string() + ":" + std::to_string(remote.port());
    if (!error)
        address = remote.address();
    // Relayed moves are small and late ones are useless.
    socket.set_option(asio::ip::tcp::no_delay(true), error);
    // Writes are tried at once and finished asynchronously when the peer lags.
    socket.non_blocking(true, error);
    if (limits.sendBufferBytes > 0)
        socket.set_option(asio::socket_base::send_buffer_size(limits.sendBufferBytes), error);
}

void Session::start() {
    assert(onItsThread());
    read();
}

bool Session::onItsThread() const {
    // The executor comes by value: the pointer it hands out lives as long as this copy of it.
    const asio::any_io_executor held = const_cast<asio::ip::tcp::socket&>(socket).get_executor();
    const auto* executor = held.target<asio::io_context::executor_type>();
    // An executor of another type cannot tell which thread it runs on, so the check then passes.
    return executor == nullptr || executor->running_in_this_thread();
}

// One read at a time, because each of them fills the same `chunk`: start() begins the chain and
// onRead() renews it. The shared pointer in the handler keeps the session alive while the read is
// pending.
void Session::read() {
    socket.async_read_some(asio::buffer(chunk),
                           [self = shared_from_this()](const std::error_code& error, std::size_t bytes) {
                               self->onRead(error, bytes);
                           });
}

void Session::onRead(const std::error_code& error, std::size_t bytes) {
    // close() cancels the pending read, but its handler still runs; that must not be reported as a
    // second end.
    if (getState() == State::Closed)
        return;
    if (error) {
        close();
        owner.onEnded(*this, error == asio::error::eof ? "connection closed" : error.message(), true);
        return;
    }
    if (getState() == State::Closing) {
        // Only waiting for the peer to hang up; what it still says is moot.
        read();
        return;
    }
    const auto now = Clock::now();
    // Past its budget a peer's frames are read, to keep in step, and dropped.
    if (counts != nullptr)
        Metrics::Shard::add(counts->bytesIn, bytes);
    bool drop = false;
    if (overBudget(bytes, now, drop))
        return;
    inbox.append(chunk.data(), bytes);
    std::size_t offset = 0;
    // onFrame() may close the session, which empties `inbox`, so the state is checked before each
    // look into it. `offset` marks the end of the frames already handled, erased in one go after
    // the loop.
    while (isOpen()) {
        const std::string_view rest(inbox.data() + offset, inbox.size() - offset);
        if (rest.size() < Packet::headerSize)
            break;
        // Judged on the header alone, so that a huge length claim is never waited for.
        const std::size_t frameBytes = Packet::headerSize + Packet::announcedLength(rest);
        if (frameBytes > limits.maxFrameBytes) {
            end("frame of " + std::to_string(frameBytes) + " bytes is too long", true);
            return;
        }
        Packet packet;
        std::size_t size = 0;
        const auto result = Packet::extract(rest, packet, size);
        // A partial frame stays in `inbox` and is tried again from its first byte once more has
        // arrived.
        if (result == Packet::Extract::Incomplete)
            break;
        offset += size;
        if (result == Packet::Extract::BadCrc) {
            // The count is never reset: with `maxBadCrcs` at 3, the third bad frame ends the
            // session however many good ones came between. A bad frame neither refreshes
            // `lastFrameAt` nor spends from the frame budget.
            if (++badCrcs >= limits.maxBadCrcs) {
                end(std::to_string(badCrcs) + " frames with a bad CRC", true);
                return;
            }
            continue;
        }
        store(lastFrameAt, now);
        if (!frames.spend(1, now)) {
            if (frames.isFlooding()) {
                end("flooding: more than " + std::to_string(static_cast<long>(frames.getRate())) +
                        " frames a second",
                    true);
                return;
            }
            continue;
        }
        if (!drop)
            owner.onFrame(*this, packet);
    }
    if (getState() == State::Closed)
        return;
    inbox.erase(0, offset);
    releaseIfOversized(inbox, 0);
    read();
}

// Charges the bytes just read. A refusal sets `drop`, and the frames completed by this read are
// parsed but not delivered; flooding ends the session, and the true result makes onRead() stop at
// once.
bool Session::overBudget(std::size_t bytes, Clock::time_point now, bool& drop) {
    drop = !bytesIn.spend(static_cast<double>(bytes), now);
    if (!bytesIn.isFlooding())
        return false;
    end("flooding: more than " + std::to_string(static_cast<long>(bytesIn.getRate())) + " bytes a second",
        true);
    return true;
}

void Session::queue(std::string_view frame) {
    const Run whole{0, frame.size()};
    queue(frame, std::span<const Run>(&whole, 1));
}

// All runs go in under one lock, so no other thread's frames land between them: for `abcdef`, runs
// (0, 2) and (4, 6) append `abef`. The owner is called after the lock is released, since flush()
// takes `outLock` too.
void Session::queue(std::string_view block, std::span<const Run> runs) {
    bool wantsFlush = false;
    {
        std::lock_guard lock(outLock);
        if (getState() == State::Closed || overflowed)
            return;
        for (const auto& [begin, end] : runs)
            outbox.append(block.substr(begin, end - begin));
        wantsFlush = checkQueueLocked();
    }
    if (wantsFlush)
        owner.onQueued(*this);
}

void Session::queueShared(std::shared_ptr<const std::string> bytes, bool isGreeting) {
    const std::size_t size = bytes->size();
    queueShared(std::move(bytes), 0, size, isGreeting);
}

void Session::queueShared(std::shared_ptr<const std::string> bytes, std::size_t from, std::size_t to,
                          bool isGreeting) {
    bool wantsFlush = false;
    {
        std::lock_guard lock(outLock);
        if (getState() == State::Closed || overflowed || from >= to)
            return;
        // What was queued before goes out before it.
        if (!outbox.empty()) {
            // Own bytes become a part without a shared pointer and move from `outbox` to
            // `ownQueued` in the tally, so the limit still sees them. Values in braces are
            // evaluated left to right, so the size is read before the string is moved away.
            ownQueued += outbox.size();
            sharedOut.push_back({nullptr, 0, outbox.size(), std::move(outbox)});
            outbox = std::string();
        }
        sharedOut.push_back({std::move(bytes), from, to, {}});
        if (isGreeting)
            greeting.store(true, std::memory_order_relaxed);
        wantsFlush = checkQueueLocked();
    }
    if (wantsFlush)
        owner.onQueued(*this);
}

std::size_t Session::getBufferRoom() {
    std::lock_guard lock(outLock);
    return inbox.capacity() + writing.capacity() + outbox.capacity();
}

std::optional<Session::Clock::time_point> Session::getWaitingSince() const {
    const auto since = waitingSince.load(std::memory_order_relaxed);
    if (since == 0)
        return std::nullopt;
    return Clock::time_point(Clock::duration(since));
}

// Asks for at most one flush at a time: `queuedForFlush` stays set until flush() clears it. Shared
// bytes are not in the sum. With a limit of 65536, 40000 in `outbox`, 20000 in `ownQueued` and
// 10000 in `writingBytes` make 70000 and overflow.
bool Session::checkQueueLocked() {
    if (outbox.size() + ownQueued + writingBytes > limits.maxQueuedBytes) {
        // The memory goes at once, but ending the session is left to flush(), since the caller may
        // be on any thread. Until then `overflowed` turns further queueing away and counts as
        // something to flush.
        overflowed = true;
        outbox.clear();
        outbox.shrink_to_fit();
        sharedOut.clear();
        ownQueued = 0;
    }
    if (queuedForFlush || (outbox.empty() && sharedOut.empty() && !overflowed))
        return false;
    queuedForFlush = true;
    return true;
}

void Session::flush() {
    assert(onItsThread());
    if (getState() == State::Closed)
        return;
    bool overflow = false;
    {
        std::lock_guard lock(outLock);
        // Cleared even when a write is in flight and nothing is taken: later frames ask anew, and
        // onWritten() asks for those left behind.
        queuedForFlush = false;
        overflow = overflowed;
        if (!overflow && !writeInFlight) {
            writing.swap(outbox);
            writingBytes = writing.size();
            for (SharedPart& part : sharedOut)
                sharedWriting.push_back(std::move(part));
            sharedOut.clear();
            // The session's own bytes among them still count against the limit while written.
            writingBytes += ownQueued;
            ownQueued = 0;
            // A peak decays over a few dozen writes, so a burst's room goes soon after it.
            recentWrite = std::max(writingBytes, recentWrite - recentWrite / 16);
            // The queue now has the buffer of the last write, emptied.
            releaseIfOversized(outbox, recentWrite);
        }
    }
    if (overflow) {
        end("stopped reading (more than " + std::to_string(limits.maxQueuedBytes) + " bytes waiting)");
        return;
    }
    if (writeInFlight || (writing.empty() && sharedWriting.empty()))
        return;
    // Most peers keep up, so the bytes usually fit the kernel's buffer at once;
    // writing them here spares the asynchronous round through the loop.
    std::error_code error;
    const std::size_t written = socket.write_some(writeBuffers(), error);
    // A full kernel buffer is no failure: `written` is then 0 and the asynchronous write below
    // takes everything.
    if (error && error != asio::error::would_block && error != asio::error::try_again) {
        close();
        owner.onEnded(*this, "write failed: " + error.message(), true);
        return;
    }
    consumeWritten(written);
    if (counts != nullptr)
        Metrics::Shard::add(counts->bytesOut, written);
    if (writing.empty() && sharedWriting.empty()) {
        onWritten({});
        return;
    }
    writeInFlight = true;
    // From here the write waits for the peer; the server drops one that makes it wait too long.
    store(waitingSince, Clock::now());
    asio::async_write(socket, writeBuffers(),
                      [self = shared_from_this()](const std::error_code& error, std::size_t bytes) {
                          if (self->counts != nullptr)
                              Metrics::Shard::add(self->counts->bytesOut, bytes);
                          self->onWritten(error);
                      });
}

// Shared parts go first: queueShared() moves older `outbox` bytes into `sharedOut`, so what
// remains in `outbox` is newer. The buffers only point into `sharedWriting` and `writing`, so
// neither may change during a write; flush() takes nothing while `writeInFlight` is set, and
// close() leaves both alone.
std::vector<asio::const_buffer> Session::writeBuffers() const {
    std::vector<asio::const_buffer> buffers;
    buffers.reserve(sharedWriting.size() + 1);
    for (const SharedPart& part : sharedWriting)
        buffers.emplace_back(part.data() + part.from, part.to - part.from);
    if (!writing.empty())
        buffers.emplace_back(writing.data(), writing.size());
    return buffers;
}

// What the parts do not absorb comes off `writing`. With parts of 100 and 50 bytes and 30 in
// `writing`, 120 written drops the first part and moves the second's `from` on by 20; 170 drops
// both and leaves 10 in `writing`.
void Session::consumeWritten(std::size_t bytes) {
    std::size_t done = 0;
    while (done < sharedWriting.size() && bytes > 0) {
        SharedPart& part = sharedWriting[done];
        const std::size_t take = std::min(bytes, part.to - part.from);
        part.from += take;
        bytes -= take;
        if (part.from == part.to)
            ++done;
    }
    sharedWriting.erase(sharedWriting.begin(), sharedWriting.begin() + static_cast<std::ptrdiff_t>(done));
    writing.erase(0, bytes);
}

void Session::onWritten(const std::error_code& error) {
    writeInFlight = false;
    waitingSince.store(0, std::memory_order_relaxed);
    // Done even for a closed session: the write is over, so nothing points into these buffers any
    // more.
    writing.clear();
    sharedWriting.clear();
    releaseIfOversized(writing, recentWrite);
    if (getState() == State::Closed)
        return;
    if (error) {
        close();
        owner.onEnded(*this, "write failed: " + error.message(), true);
        return;
    }
    bool drained = false;
    bool wantsFlush = false;
    {
        std::lock_guard lock(outLock);
        writingBytes = 0;
        if (sharedOut.empty())
            greeting.store(false, std::memory_order_relaxed);
        drained = outbox.empty() && sharedOut.empty() && !overflowed;
        if (!drained)
            wantsFlush = checkQueueLocked();
    }
    if (wantsFlush)
        owner.onQueued(*this);
    if (drained && getState() == State::Closing)
        finishClosing();
}

void Session::closeAfterFlush() {
    assert(onItsThread());
    if (!isOpen())
        return;
    state.store(State::Closing, std::memory_order_release);
    store(closingSince, Clock::now());
    bool empty = false;
    {
        std::lock_guard lock(outLock);
        empty = outbox.empty();
    }
    if (!writeInFlight && empty)
        finishClosing();
}

void Session::finishClosing() {
    // A half close lets the last frames arrive; closing outright could reset
    // the connection over bytes the peer sent meanwhile, and lose them.
    std::error_code ignored;
    socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

void Session::close() {
    if (getState() == State::Closed)
        return;
    std::error_code ignored;
    socket.close(ignored);
    inbox.clear();
    inbox.shrink_to_fit();
    std::lock_guard lock(outLock);
    // Set under `outLock`, so a thread in queue() either appended earlier and has its bytes
    // cleared below, or sees Closed and appends nothing.
    state.store(State::Closed, std::memory_order_release);
    outbox.clear();
    outbox.shrink_to_fit();
    sharedOut.clear();
    ownQueued = 0;
}

// Once the session is closed, further calls do nothing, so the first broken rule is the one
// reported. `offended` is set before onEnded(), where the owner can already ask for it.
void Session::end(const std::string& reason, bool offence) {
    assert(onItsThread());
    if (getState() == State::Closed)
        return;
    offended = offence;
    close();
    owner.onEnded(*this, reason, false);
}

void Session::accept(std::uint32_t playerNumber, std::string playerName, std::string key,
                     const PlayerLimits& playerLimits) {
    assert(onItsThread());
    number = playerNumber;
    name = std::move(playerName);
    nameKey = std::move(key);
    moveLimiter = std::make_unique<RateLimiter>(playerLimits.moves, playerLimits.moveWindow);
    chatLimiter = std::make_unique<RateLimiter>(playerLimits.chatLines, playerLimits.chatWindow);
    fellLimiter = std::make_unique<RateLimiter>(playerLimits.fellings, playerLimits.fellWindow);
    echoInterval = playerLimits.echoInterval;
    // Stored last, with release: a thread that sees Playing through getState() also sees the
    // number, name and limits written above.
    state.store(State::Playing, std::memory_order_release);
}

bool Session::allowMove(Clock::time_point now) {
    assert(onItsThread() && moveLimiter);
    return moveLimiter->allow(now);
}

bool Session::allowChat(Clock::time_point now) {
    assert(onItsThread() && chatLimiter);
    return chatLimiter->allow(now);
}

bool Session::allowFelling(Clock::time_point now) {
    assert(onItsThread() && fellLimiter);
    return fellLimiter->allow(now);
}

// A refusal leaves `lastEcho` alone, so asking too often does not push the next echo back: at 1000
// ms, after an echo at 0, a request at 900 is refused and one at 1000 passes.
bool Session::allowEcho(Clock::time_point now) {
    assert(onItsThread());
    if (now - lastEcho < echoInterval)
        return false;
    lastEcho = now;
    return true;
}

// Each coordinate is stored on its own, so a reader on another thread may see `x` of a new move
// beside `y` of the one before.
void Session::setPosition(const Vesk::Math::Vector3& at) {
    x.store(at.x, std::memory_order_relaxed);
    y.store(at.y, std::memory_order_relaxed);
    z.store(at.z, std::memory_order_relaxed);
}

Vesk::Math::Vector3 Session::getPosition() const {
    return {x.load(std::memory_order_relaxed), y.load(std::memory_order_relaxed),
            z.load(std::memory_order_relaxed)};
}

} // namespace LUM::Server
