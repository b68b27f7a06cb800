// One client connection, pinned to one thread of the server's pool: cuts the
// bytes it receives into frames for the server, and gathers the frames queued
// for it into one write at a time. Reading, writing and closing happen on the
// session's own thread; any thread may queue frames, and frames queued by one
// thread go out in the order it queued them. A session never decides what a
// frame means; it reports frames, broken input and the end of the connection
// to its owner.
#pragma once

#include "engine/Vector3.hpp"
#include "network/Packet.hpp"
#include "server/RateLimiter.hpp"

#include <array>
#include <asio/ip/tcp.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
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
    // On the session's thread.
    virtual void onFrame(Session& session, Network::Packet& packet) = 0;
    // The connection is over (the peer closed it, or it broke a rule); the
    // session is already closed when this is called. On the session's thread.
    virtual void onEnded(Session& session, const std::string& reason, bool byPeer) = 0;
    // The session has frames queued and wants the next flush. On any thread.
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

    // The socket belongs to the io_context of the thread the session is pinned to, `worker`.
    Session(asio::ip::tcp::socket socket, SessionOwner& owner, const Limits& limits, std::uint64_t id,
            unsigned worker);

    // Starts reading. Frames go to the owner, in order, on the session's thread.
    void start();
    // Appends a whole frame to what this peer will be sent next; any thread. A
    // peer whose queue grows past the limit is ended at its next flush, so that
    // a relay never loses its place.
    void queue(std::string_view frame);
    // The same for the given ranges (begin, end) of `block`, in order.
    using Run = std::pair<std::size_t, std::size_t>;
    using Runs = std::vector<Run>;
    void queue(std::string_view block, std::span<const Run> runs);
    // Writes everything queued, unless a write is already under way: what the
    // kernel takes at once, the rest asynchronously. Ends a peer whose queue
    // overflowed.
    void flush();
    // Sends what is queued, then closes; frames that arrive meanwhile are ignored.
    void closeAfterFlush();
    // Closes the connection at once; nothing more is reported.
    void close();
    // Ends the session for a broken rule: closes it and tells the owner.
    void end(const std::string& reason);

    // Where the session's own work runs.
    [[nodiscard]] asio::any_io_executor getExecutor() { return socket.get_executor(); }
    [[nodiscard]] unsigned getWorker() const { return worker; }
    [[nodiscard]] std::uint64_t getId() const { return id; }
    [[nodiscard]] State getState() const { return state.load(std::memory_order_acquire); }
    [[nodiscard]] bool isOpen() const {
        const State now = getState();
        return now == State::AwaitingHello || now == State::Playing;
    }
    [[nodiscard]] const std::string& getPeer() const { return peer; }
    [[nodiscard]] Clock::time_point getConnectedAt() const { return connectedAt; }
    [[nodiscard]] Clock::time_point getLastFrameAt() const { return load(lastFrameAt); }
    [[nodiscard]] Clock::time_point getClosingSince() const { return load(closingSince); }
    // Lets the next `bytes` through on top of the queue limit, until the queue
    // drains: a newcomer's greeting lists the whole world, however large.
    void allowBurst(std::size_t bytes);
    // The bytes of room the session's read and write buffers hold; on its thread.
    [[nodiscard]] std::size_t getBufferRoom();

    // The player this connection became; set by the server on acceptance.
    void accept(std::uint32_t playerNumber, std::string playerName, std::string key);
    [[nodiscard]] std::uint32_t getNumber() const { return number; }
    [[nodiscard]] const std::string& getName() const { return name; }
    [[nodiscard]] const std::string& getNameKey() const { return nameKey; }

    // The player's last known place; any thread.
    void setPosition(const Vesk::Math::Vector3& at);
    [[nodiscard]] Vesk::Math::Vector3 getPosition() const;

    // The server's per-player state, used on the session's thread only.
    std::unique_ptr<RateLimiter> chatLimiter;
    std::unique_ptr<RateLimiter> moveLimiter;
    std::unique_ptr<RateLimiter> fellLimiter;
    // What players beyond the full-rate distance last heard of this one.
    struct Band final {
        Vesk::Math::Vector3 position;
        Vesk::Math::Vector3 speed;
        Clock::time_point sentAt{};
        Clock::time_point dueAt{};
        bool pending = false;
    };
    Band far;
    Band distant;
    std::string latestMove;
    Vesk::Math::Vector3 latestPosition;
    Vesk::Math::Vector3 latestSpeed;
    // The interest grid's cell and the player's spot in the server's table; kept by the server.
    int gridCell = -1;
    std::size_t spot = 0;
    // The server's count of joins once this player had joined; set and read under its player table's lock.
    std::uint64_t joinedAt = 0;

private:
    static Clock::time_point load(const std::atomic<Clock::rep>& time) {
        return Clock::time_point(Clock::duration(time.load(std::memory_order_relaxed)));
    }
    static void store(std::atomic<Clock::rep>& time, Clock::time_point value) {
        time.store(value.time_since_epoch().count(), std::memory_order_relaxed);
    }
    void read();
    void onRead(const std::error_code& error, std::size_t bytes);
    void onWritten(const std::error_code& error);
    void finishClosing();
    // Called with `outLock` held; tells whether the owner must be asked for a flush.
    bool checkQueueLocked();

    asio::ip::tcp::socket socket;
    SessionOwner& owner;
    Limits limits;
    std::uint64_t id;
    unsigned worker;
    std::string peer;
    std::atomic<State> state{State::AwaitingHello};
    Clock::time_point connectedAt;
    std::atomic<Clock::rep> lastFrameAt;
    std::atomic<Clock::rep> closingSince{0};

    // Players send a few small frames a second, so a small read buffer takes
    // what is waiting at once; a burst takes a few more reads. It lives in the
    // session, and a large one would leave holes in the heap as sessions come and
    // go that nothing else of that size fills.
    std::array<char, 2048> chunk{};
    std::string inbox;
    // What is being written; the session's thread only.
    std::string writing;
    bool writeInFlight = false;
    // The size of recent writes, a peak that decays write by write.
    std::size_t recentWrite = 0;
    unsigned badCrcs = 0;

    // Shared with the threads that queue frames; on cache lines apart from
    // the position, which every relay to this player reads.
    alignas(64) std::mutex outLock;
    std::string outbox;
    std::size_t writingBytes = 0;
    bool queuedForFlush = false;
    bool overflowed = false;
    std::size_t burstAllowance = 0;

    alignas(64) std::atomic<float> x{11520.0f};
    std::atomic<float> y{11520.0f}, z{0.0f};

    alignas(64) std::uint32_t number = 0;
    std::string name;
    std::string nameKey;
};

} // namespace LUM::Server
