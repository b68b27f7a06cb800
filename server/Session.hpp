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
#include "server/Metrics.hpp"
#include "server/RateLimiter.hpp"
#include "server/TrafficBudget.hpp"

#include <array>
#include <asio/ip/tcp.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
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
        // What the peer may send a second, frames and bytes, and how much
        // more for how long (see TrafficBudget): each burst is that many
        // seconds of the rate, and each tolerance as many again.
        double framesPerSecond = 40;
        double bytesPerSecond = 16'384;
        double burstSeconds = 5;
        double toleranceSeconds = 10;
        // The least a burst of bytes holds: two of the longest frames.
        double minByteBurst = 140'000;
    };
    // What a player may do, each within a span of time.
    struct PlayerLimits final {
        unsigned moves;
        std::chrono::milliseconds moveWindow;
        unsigned chatLines;
        std::chrono::milliseconds chatWindow;
        unsigned fellings;
        std::chrono::milliseconds fellWindow;
        // The keep-alive is echoed at most once in this time.
        std::chrono::milliseconds echoInterval;
    };

    // The socket belongs to the io_context of the thread the session is pinned to, `worker`.
    Session(asio::ip::tcp::socket socket, SessionOwner& owner, const Limits& limits, std::uint64_t id,
            unsigned worker);

    // Starts reading. Frames go to the owner, in order, on the session's thread.
    void start();
    // Whether the caller runs on the session's own thread, where its reads,
    // writes and closing happen.
    [[nodiscard]] bool onItsThread() const;
    // Appends a whole frame to what this peer will be sent next; any thread. A
    // peer whose queue grows past the limit is ended at its next flush, so that
    // a relay never loses its place.
    void queue(std::string_view frame);
    // The same for the given ranges (begin, end) of `block`, in order.
    using Run = std::pair<std::size_t, std::size_t>;
    using Runs = std::vector<Run>;
    void queue(std::string_view block, std::span<const Run> runs);
    // Queues `bytes` from `from` to `to` (all of it by default), one copy
    // shared by many peers (a greeting, a batch of joins), without copying it.
    // It counts against the queue limit only as what may wait behind it: a
    // peer holds no more than the limit beside the shared copy. `greeting`:
    // the greeting's own time limit applies until it is written.
    void queueShared(std::shared_ptr<const std::string> bytes, bool greeting = true);
    void queueShared(std::shared_ptr<const std::string> bytes, std::size_t from, std::size_t to,
                     bool greeting);
    // Writes everything queued, unless a write is already under way: what the
    // kernel takes at once, the rest asynchronously. Ends a peer whose queue
    // overflowed.
    void flush();
    // Sends what is queued, then closes; frames that arrive meanwhile are ignored.
    void closeAfterFlush();
    // Closes the connection at once; nothing more is reported.
    void close();
    // Ends the session for a broken rule: closes it and tells the owner.
    // `offence`: the rule is one no honest client breaks, which counts against its address.
    void end(const std::string& reason, bool offence = false);
    [[nodiscard]] bool hasOffended() const { return offended; }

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
    // Since when the write under way has waited for the peer to read, while
    // one does; and whether shared bytes (the greeting) are still unsent.
    [[nodiscard]] std::optional<Clock::time_point> getWaitingSince() const;
    [[nodiscard]] bool isGreeting() const { return greeting.load(std::memory_order_relaxed); }
    // The bytes of room the session's read and write buffers hold; on its thread.
    [[nodiscard]] std::size_t getBufferRoom();

    // The peer's address, as the per-address limits count it.
    [[nodiscard]] const asio::ip::address& getAddress() const { return address; }
    // True once, for the first caller: the handshake the address limits
    // counted is over (the peer joined, or is leaving).
    [[nodiscard]] bool finishHandshake() { return owesHandshake.exchange(false); }

    // Where the bytes read and written are counted, on the session's thread; before start().
    void countInto(Metrics::Shard* shard) { counts = shard; }

    // The player this connection became; set by the server on acceptance.
    void accept(std::uint32_t playerNumber, std::string playerName, std::string key,
                const PlayerLimits& limits);
    [[nodiscard]] std::uint32_t getNumber() const { return number; }
    [[nodiscard]] const std::string& getName() const { return name; }
    [[nodiscard]] const std::string& getNameKey() const { return nameKey; }

    // The player's last known place; any thread.
    void setPosition(const Vesk::Math::Vector3& at);
    [[nodiscard]] Vesk::Math::Vector3 getPosition() const;

    // A player's own limits; on the session's thread, once it was accepted.
    [[nodiscard]] bool allowMove(Clock::time_point now);
    [[nodiscard]] bool allowChat(Clock::time_point now);
    [[nodiscard]] bool allowFelling(Clock::time_point now);
    // Whether a keep-alive may be echoed now; counts it when it may.
    [[nodiscard]] bool allowEcho(Clock::time_point now);

    // The relay state of the player below is used on the session's thread.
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
    // The interest grid's cell, changed on the session's thread or with the
    // player table held alone.
    int gridCell = -1;
    // The player's spot in the server's table and the server's count of joins
    // once it had joined: set with the table held alone, read with it held.
    void place(std::size_t playerSpot, std::uint64_t joinCount) {
        spot = playerSpot;
        joinedAt = joinCount;
    }
    [[nodiscard]] std::size_t getSpot() const { return spot; }
    [[nodiscard]] std::uint64_t getJoinedAt() const { return joinedAt; }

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
    // Whether the peer has sent more than its budget for long, after counting `bytes` more.
    bool overBudget(std::size_t bytes, Clock::time_point now, bool& drop);
    // The shared bytes and the string being written, as buffers.
    std::vector<asio::const_buffer> writeBuffers() const;
    void consumeWritten(std::size_t bytes);

    asio::ip::tcp::socket socket;
    SessionOwner& owner;
    Limits limits;
    std::uint64_t id;
    unsigned worker;
    std::string peer;
    asio::ip::address address;
    std::atomic<bool> owesHandshake{true};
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
    // A stretch of shared bytes, or bytes of the session's own that were
    // queued before a shared stretch and must go out before it.
    struct SharedPart final {
        std::shared_ptr<const std::string> bytes;
        std::size_t from;
        std::size_t to;
        std::string own;
        [[nodiscard]] const char* data() const { return bytes ? bytes->data() : own.data(); }
    };
    std::vector<SharedPart> sharedWriting;
    bool writeInFlight = false;
    std::atomic<Clock::rep> waitingSince{0};
    std::atomic<bool> greeting{false};
    TrafficBudget frames;
    TrafficBudget bytesIn;
    std::unique_ptr<RateLimiter> chatLimiter;
    std::unique_ptr<RateLimiter> moveLimiter;
    std::unique_ptr<RateLimiter> fellLimiter;
    Clock::time_point lastEcho{};
    std::chrono::milliseconds echoInterval{1'000};
    std::size_t spot = 0;
    std::uint64_t joinedAt = 0;
    // The size of recent writes, a peak that decays write by write.
    std::size_t recentWrite = 0;
    unsigned badCrcs = 0;
    bool offended = false;
    Metrics::Shard* counts = nullptr;

    // Shared with the threads that queue frames; on cache lines apart from
    // the position, which every relay to this player reads.
    alignas(64) std::mutex outLock;
    std::string outbox;
    std::size_t writingBytes = 0;
    // Shared bytes queued and not yet taken for writing, and the unsent
    // shared bytes in all, which the queue limit leaves aside.
    std::vector<SharedPart> sharedOut;
    std::size_t ownQueued = 0;
    bool queuedForFlush = false;
    bool overflowed = false;

    alignas(64) std::atomic<float> x{11520.0f};
    std::atomic<float> y{11520.0f}, z{0.0f};

    alignas(64) std::uint32_t number = 0;
    std::string name;
    std::string nameKey;
};

} // namespace LUM::Server
