#include "server/Session.hpp"

#include <asio/write.hpp>

namespace LUM::Server {

using Network::Packet;

Session::Session(asio::ip::tcp::socket connected, SessionOwner& sessionOwner, const Limits& sessionLimits,
                 std::uint64_t sessionId)
    : socket(std::move(connected)), owner(sessionOwner), limits(sessionLimits), id(sessionId),
      connectedAt(Clock::now()), lastFrameAt(connectedAt) {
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
    if (state == State::Closed)
        return;
    if (error) {
        close();
        owner.onEnded(*this, error == asio::error::eof ? "connection closed" : error.message(), true);
        return;
    }
    if (state == State::Closing) {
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
        lastFrameAt = Clock::now();
        owner.onFrame(*this, packet);
    }
    if (state == State::Closed)
        return;
    inbox.erase(0, offset);
    read();
}

void Session::queue(std::string_view frame) {
    if (state == State::Closed || overflowed)
        return;
    outbox.append(frame);
    checkQueue();
}

void Session::queueRelayed(std::string_view relayed) {
    if (state == State::Closed || overflowed) {
        ownFrames.clear();
        return;
    }
    std::size_t from = 0;
    for (const auto& [offset, size] : ownFrames) {
        outbox.append(relayed.substr(from, offset - from));
        from = offset + size;
    }
    outbox.append(relayed.substr(from));
    ownFrames.clear();
    checkQueue();
}

void Session::checkQueue() {
    if (getQueuedBytes() > limits.maxQueuedBytes + burstAllowance) {
        overflowed = true;
        outbox.clear();
        outbox.shrink_to_fit();
    }
    if (!queuedForFlush && (!outbox.empty() || overflowed))
        owner.onQueued(*this);
}

void Session::flush() {
    if (state == State::Closed)
        return;
    if (overflowed) {
        end("stopped reading (more than " + std::to_string(limits.maxQueuedBytes) + " bytes waiting)");
        return;
    }
    if (writeInFlight || outbox.empty())
        return;
    // Most peers keep up, so the bytes usually fit the kernel's buffer at once;
    // writing them here spares the asynchronous round through the loop.
    std::error_code error;
    const std::size_t written = socket.write_some(asio::buffer(outbox), error);
    if (error && error != asio::error::would_block && error != asio::error::try_again) {
        close();
        owner.onEnded(*this, "write failed: " + error.message(), true);
        return;
    }
    if (written == outbox.size()) {
        outbox.clear();
        burstAllowance = 0;
        if (state == State::Closing)
            finishClosing();
        return;
    }
    writing.assign(outbox, written);
    outbox.clear();
    writeInFlight = true;
    asio::async_write(
        socket, asio::buffer(writing),
        [self = shared_from_this()](const std::error_code& error, std::size_t) { self->onWritten(error); });
}

void Session::onWritten(const std::error_code& error) {
    writeInFlight = false;
    writing.clear();
    if (state == State::Closed)
        return;
    if (error) {
        close();
        owner.onEnded(*this, "write failed: " + error.message(), true);
        return;
    }
    if (!outbox.empty() || overflowed) {
        owner.onQueued(*this);
        return;
    }
    burstAllowance = 0;
    if (state == State::Closing)
        finishClosing();
}

void Session::closeAfterFlush() {
    if (!isOpen())
        return;
    state = State::Closing;
    closingSince = Clock::now();
    if (!writeInFlight && outbox.empty())
        finishClosing();
}

void Session::finishClosing() {
    // A half close lets the last frames arrive; closing outright could reset
    // the connection over bytes the peer sent meanwhile, and lose them.
    std::error_code ignored;
    socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

void Session::close() {
    if (state == State::Closed)
        return;
    state = State::Closed;
    std::error_code ignored;
    socket.close(ignored);
    inbox.clear();
    inbox.shrink_to_fit();
    outbox.clear();
    outbox.shrink_to_fit();
}

void Session::end(const std::string& reason) {
    if (state == State::Closed)
        return;
    close();
    owner.onEnded(*this, reason, false);
}

void Session::accept(std::uint32_t playerNumber, std::string playerName, std::string key) {
    number = playerNumber;
    name = std::move(playerName);
    nameKey = std::move(key);
    state = State::Playing;
}

} // namespace LUM::Server
