// One client connection on the server's event loop: cuts the bytes it
// receives into frames for the server, and gathers the frames queued for it
// into one write at a time. A session never decides what a frame means; it
// reports frames, broken input and the end of the connection to its owner.
#pragma once

#include "engine/Vector3.hpp"
#include "network/Packet.hpp"
#include "server/RateLimiter.hpp"

#include <array>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace LUM::Server {

class Session;

// What a session tells the server it belongs to.
class SessionOwner {
public:
    virtual ~SessionOwner() = default;
    virtual void onFrame(Session& session, Network::Packet& packet) = 0;
    // The connection is over (the peer closed it, or it broke a rule); the
    // session is already closed when this is called.
    virtual void onEnded(Session& session, const std::string& reason, bool byPeer) = 0;
    // The session has frames queued and wants the next flush.
    virtual void onQueued(Session& session) = 0;
};

class Session final : public std::enable_shared_from_this<Session> {
public:
    using Clock = std::chrono::steady_clock;
    enum class State { AwaitingHello, Playing, Closing, Closed };

    struct Limits final {
        std::size_t maxFrameBytes;
        unsigned maxBadCrcs;
        std::size_t maxQueuedBytes;
        int sendBufferBytes; // 0 leaves the system's choice
    };

    Session(asio::ip::tcp::socket socket, SessionOwner& owner, const Limits& limits, std::uint64_t id);

    // Starts reading. Frames go to the owner, in order, on the event loop.
    void start();
    // Appends a whole frame to what this peer will be sent next. A peer whose
    // queue grows past the limit is ended (after the current handler returns
    // to the loop, so that a broadcast never loses its place).
    void queue(std::string_view frame);
    // Writes everything queued, unless a write is already under way: what the
    // kernel takes at once, the rest asynchronously. Ends a peer whose queue
    // overflowed.
    void flush();
    // Queues the frames every player is sent, less those this session sent
    // itself (noted with noteOwnFrame since the last call).
    void queueRelayed(std::string_view relayed);
    // Marks a frame at `offset` of the next relayed block as this session's own.
    void noteOwnFrame(std::size_t offset, std::size_t size) { ownFrames.emplace_back(offset, size); }
    // Sends what is queued, then closes; frames that arrive meanwhile are ignored.
    void closeAfterFlush();
    // Closes the connection at once; nothing more is reported.
    void close();
    // Ends the session for a broken rule: closes it and tells the owner.
    void end(const std::string& reason);

    [[nodiscard]] std::uint64_t getId() const { return id; }
    [[nodiscard]] State getState() const { return state; }
    [[nodiscard]] bool isOpen() const { return state == State::AwaitingHello || state == State::Playing; }
    [[nodiscard]] const std::string& getPeer() const { return peer; }
    [[nodiscard]] Clock::time_point getConnectedAt() const { return connectedAt; }
    [[nodiscard]] Clock::time_point getLastFrameAt() const { return lastFrameAt; }
    [[nodiscard]] Clock::time_point getClosingSince() const { return closingSince; }
    [[nodiscard]] std::size_t getQueuedBytes() const { return outbox.size() + writing.size(); }
    // Lets the next `bytes` through on top of the queue limit, until the queue
    // drains: a newcomer's greeting lists the whole world, however large.
    void allowBurst(std::size_t bytes) { burstAllowance = bytes; }
    [[nodiscard]] bool isQueuedForFlush() const { return queuedForFlush; }
    void setQueuedForFlush(bool queued) { queuedForFlush = queued; }

    // The player this connection became; set by the server on acceptance.
    void accept(std::uint32_t playerNumber, std::string playerName, std::string key);
    [[nodiscard]] std::uint32_t getNumber() const { return number; }
    [[nodiscard]] const std::string& getName() const { return name; }
    [[nodiscard]] const std::string& getNameKey() const { return nameKey; }

    Vesk::Math::Vector3 position{11520.0f, 11520.0f, 0.0f};
    std::unique_ptr<RateLimiter> chatLimiter;
    std::unique_ptr<RateLimiter> moveLimiter;
    std::unique_ptr<RateLimiter> fellLimiter;

private:
    void read();
    void onRead(const std::error_code& error, std::size_t bytes);
    void onWritten(const std::error_code& error);
    void finishClosing();
    void checkQueue();

    asio::ip::tcp::socket socket;
    SessionOwner& owner;
    Limits limits;
    std::uint64_t id;
    std::string peer;
    State state = State::AwaitingHello;
    Clock::time_point connectedAt;
    Clock::time_point lastFrameAt;
    Clock::time_point closingSince;

    std::array<char, 16384> chunk{};
    std::string inbox;
    std::string outbox;
    std::string writing;
    bool writeInFlight = false;
    bool queuedForFlush = false;
    bool overflowed = false;
    std::size_t burstAllowance = 0;
    std::vector<std::pair<std::size_t, std::size_t>> ownFrames;
    unsigned badCrcs = 0;

    std::uint32_t number = 0;
    std::string name;
    std::string nameKey;
};

} // namespace LUM::Server
