#include "server/Session.hpp"

#include <algorithm>
#include <asio/write.hpp>

namespace LUM::Server {

using Network::Packet;

namespace {

// An emptied buffer keeps its room while recent writes needed about as much,
// so steady traffic allocates nothing; the room a burst took (a newcomer's
// greeting, the backlog after a stall, a long line read) is given back instead
// of being held for the rest of the session.
constexpr std::size_t keptBufferBytes = 4096;
constexpr std::size_t roomPerRecentByte = 4;

void releaseIfOversized(std::string& emptied, std::size_t recentBytes) {
    if (emptied.empty() && emptied.capacity() > std::max(keptBufferBytes, roomPerRecentByte * recentBytes))
        std::string().swap(emptied);
}

} // namespace

Session::Session(asio::ip::tcp::socket connected, SessionOwner& sessionOwner, const Limits& sessionLimits,
                 std::uint64_t sessionId, unsigned workerIndex)
    : socket(std::move(connected)), owner(sessionOwner), limits(sessionLimits), id(sessionId),
      worker(workerIndex), connectedAt(Clock::now()), lastFrameAt(connectedAt.time_since_epoch().count()) {
    std::error_code error;
    const auto remote = socket.remote_endpoint(error);
    peer = error ? std::string("unknown peer")
                 : remote.address().to_string() + ":" + std::to_string(remote.port());
    // Relayed moves are small and late ones are useless.
    socket.set_option(asio::ip::tcp::no_delay(true), error);
    // Writes are tried at once and finished asynchronously when the peer lags.
    socket.non_blocking(true, error);
    if (limits.sendBufferBytes > 0)
        socket.set_option(asio::socket_base::send_buffer_size(limits.sendBufferBytes), error);
}

void Session::start() {
    read();
}

void Session::read() {
    socket.async_read_some(asio::buffer(chunk),
                           [self = shared_from_this()](const std::error_code& error, std::size_t bytes) {
                               self->onRead(error, bytes);
                           });
}

void Session::onRead(const std::error_code& error, std::size_t bytes) {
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
    inbox.append(chunk.data(), bytes);
    std::size_t offset = 0;
    while (isOpen()) {
        const std::string_view rest(inbox.data() + offset, inbox.size() - offset);
        if (rest.size() < Packet::headerSize)
            break;
        // Judged on the header alone, so that a huge length claim is never waited for.
        const std::size_t frameBytes = Packet::headerSize + Packet::announcedLength(rest);
        if (frameBytes > limits.maxFrameBytes) {
            end("frame of " + std::to_string(frameBytes) + " bytes is too long");
            return;
        }
        Packet packet;
        std::size_t size = 0;
        const auto result = Packet::extract(rest, packet, size);
        if (result == Packet::Extract::Incomplete)
            break;
        offset += size;
        if (result == Packet::Extract::BadCrc) {
            if (++badCrcs >= limits.maxBadCrcs) {
                end(std::to_string(badCrcs) + " frames with a bad CRC");
                return;
            }
            continue;
        }
        store(lastFrameAt, Clock::now());
        owner.onFrame(*this, packet);
    }
    if (getState() == State::Closed)
        return;
    inbox.erase(0, offset);
    releaseIfOversized(inbox, 0);
    read();
}

void Session::queue(std::string_view frame) {
    const Run whole{0, frame.size()};
    queue(frame, std::span<const Run>(&whole, 1));
}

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

std::size_t Session::getBufferRoom() {
    std::lock_guard lock(outLock);
    return inbox.capacity() + writing.capacity() + outbox.capacity();
}

void Session::allowBurst(std::size_t bytes) {
    std::lock_guard lock(outLock);
    burstAllowance = bytes;
}

bool Session::checkQueueLocked() {
    if (outbox.size() + writingBytes > limits.maxQueuedBytes + burstAllowance) {
        overflowed = true;
        outbox.clear();
        outbox.shrink_to_fit();
    }
    if (queuedForFlush || (outbox.empty() && !overflowed))
        return false;
    queuedForFlush = true;
    return true;
}

void Session::flush() {
    if (getState() == State::Closed)
        return;
    bool overflow = false;
    {
        std::lock_guard lock(outLock);
        queuedForFlush = false;
        overflow = overflowed;
        if (!overflow && !writeInFlight) {
            writing.swap(outbox);
            writingBytes = writing.size();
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
    if (writeInFlight || writing.empty())
        return;
    // Most peers keep up, so the bytes usually fit the kernel's buffer at once;
    // writing them here spares the asynchronous round through the loop.
    std::error_code error;
    const std::size_t written = socket.write_some(asio::buffer(writing), error);
    if (error && error != asio::error::would_block && error != asio::error::try_again) {
        close();
        owner.onEnded(*this, "write failed: " + error.message(), true);
        return;
    }
    if (written == writing.size()) {
        onWritten({});
        return;
    }
    writing.erase(0, written);
    writeInFlight = true;
    asio::async_write(
        socket, asio::buffer(writing),
        [self = shared_from_this()](const std::error_code& error, std::size_t) { self->onWritten(error); });
}

void Session::onWritten(const std::error_code& error) {
    writeInFlight = false;
    writing.clear();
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
        drained = outbox.empty() && !overflowed;
        if (drained)
            burstAllowance = 0;
        else
            wantsFlush = checkQueueLocked();
    }
    if (wantsFlush)
        owner.onQueued(*this);
    if (drained && getState() == State::Closing)
        finishClosing();
}

void Session::closeAfterFlush() {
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
    state.store(State::Closed, std::memory_order_release);
    outbox.clear();
    outbox.shrink_to_fit();
}

void Session::end(const std::string& reason) {
    if (getState() == State::Closed)
        return;
    close();
    owner.onEnded(*this, reason, false);
}

void Session::accept(std::uint32_t playerNumber, std::string playerName, std::string key) {
    number = playerNumber;
    name = std::move(playerName);
    nameKey = std::move(key);
    state.store(State::Playing, std::memory_order_release);
}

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
