// One thread of the server's pool: an event loop, the sessions pinned to it,
// the frames they relayed during the current turn of the loop (the server
// hands them out together at its end, one append per recipient), and the
// flushing of what they have queued. Any thread may mark one of its
// sessions as having frames to send; the flush runs on the worker's own thread,
// at the end of the turn that queued them at light load, and under load spaced
// so that each write carries many frames. The first worker runs on the loop
// the server was given; the others own their loop and thread.
#pragma once

#include "server/Metrics.hpp"
#include "server/PlayerSpot.hpp"
#include "server/Session.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace LUM::Server {

// Which of the interest bands around its sender a relayed frame goes to; all
// three is everyone.
struct Audience final {
    bool near;
    bool far;
    bool distant;
};

class Worker final {
public:
    // Flushes are spaced by `perPlayer` for every player on the server, within
    // `min` and `max`: each recipient's write then carries about as many
    // frames, however the players are spread over the threads.
    struct Spacing final {
        std::chrono::microseconds perPlayer;
        std::chrono::microseconds min;
        std::chrono::microseconds max;
        const std::atomic<std::size_t>* players;
    };

    // Runs on `loop`, which its caller runs. `index` is its place in the pool.
    Worker(asio::io_context& loop, unsigned index, Spacing spacing);
    // Runs on a loop and thread of its own, from start() to stop().
    Worker(unsigned index, Spacing spacing);
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    [[nodiscard]] asio::io_context& getContext() { return *context; }
    [[nodiscard]] unsigned getIndex() const { return index; }
    // Starts the worker's own thread, if it has one; `failed` is told what
    // escaped a handler there.
    void start(std::function<void(const std::string&)> failed);
    // Runs `last` on the worker's thread, then lets the thread end once its
    // loop is out of work, and waits for it. On the first worker `last` runs at once.
    void stop(const std::function<void()>& last);

    // Any thread: `session` (one of this worker's) has frames for the next flush.
    void markDirty(std::shared_ptr<Session> session);

    // Whether the caller runs on the worker's thread.
    [[nodiscard]] bool onItsThread() const { return context->get_executor().running_in_this_thread(); }

    // The sessions pinned here; the worker's thread only.
    [[nodiscard]] const std::vector<std::shared_ptr<Session>>& getSessions() const { return sessions; }
    void add(std::shared_ptr<Session> session);
    void forget(const Session& session);
    // Closes every session and forgets what they relayed; the server is stopping.
    void closeAll();
    // Gives back spare parcels and blocks beyond a few, and the room of lists
    // and buffers that a crowd, gone since, made grow; the worker's thread
    // only. Tells whether it gave back anything.
    bool trim();

    // Frames relayed by the sessions here and not yet handed out, in the order
    // they came; the worker's thread only.
    struct Relayed final {
        Session* sender;
        std::size_t offset;
        std::size_t size;
        Audience audience;
        // Players who joined later knew the state this frame tells already.
        std::uint64_t joins;
        // When the move it carries was read; zero for anything else.
        Session::Clock::time_point received{};
        // Where a player of another server stood (`sender` is null then).
        float fromX = 0;
        float fromY = 0;
    };
    std::string block;
    std::vector<Relayed> relayed;
    // What each recipient gets of the block, as runs of consecutive frames
    // (most recipients get nearly all of it in one or two), gathered before
    // its queue is taken once; numbered, so that a recipient's slot knows
    // which hand-out it is from.
    std::uint64_t handOut = 0;
    std::vector<std::pair<Session*, Session::Runs>> slots;
    // Each recipient's place in `slots`, by its spot in the server's table:
    // kept here, side by side, so that a relay's audience is gathered without
    // reading every recipient's own memory. Sized by the server.
    struct SlotOf final {
        std::uint64_t handOut = 0;
        std::size_t index = 0;
        // Where the recipient's last run ends, to extend it without reading it.
        std::size_t runEnd = 0;
    };
    std::vector<SlotOf> slotOf;
    // When the last hand-out was; under load the next waits a little, so
    // that each carries more and takes each recipient's queue fewer times.
    Session::Clock::time_point lastHandOut{};
    bool handOutScheduled = false;
    std::vector<PlayerSpot*> around;
    // A hand-out's frames, shared by the parcels that carry them; reused once
    // each of those was opened, so that steady relaying allocates nothing.
    struct SharedBlock final {
        std::string bytes;
        std::atomic<unsigned> readers{0};
    };
    // What a hand-out gives the players of one other worker, which queues it
    // itself: each thread then appends only to its own players' queues, and
    // a player's frames still reach each recipient in the order they were
    // sent. Kept here and reused once its worker has opened it.
    struct Parcel final {
        struct Entry final {
            Session* recipient;
            // The recipient's spot and join, to find whether it still plays
            // when the parcel is opened.
            std::size_t spot;
            std::uint64_t joinedAt;
            std::size_t firstRun, endRun;
        };
        SharedBlock* block = nullptr;
        // When set, the runs are of this copy, which the recipients share
        // instead of copying (a batch of joins that everyone hears).
        std::shared_ptr<const std::string> shared;
        std::vector<Entry> entries;
        Session::Runs runs;
        // The worker it is for, and when the moves it carries were read.
        unsigned to = 0;
        std::vector<Session::Clock::time_point> moves;
        std::atomic<bool> busy{false};
    };
    // The worker's thread only: a block no parcel carries any more, and an
    // empty parcel for worker `to`, each made when none is free.
    SharedBlock& freeBlock();
    Parcel& freeParcel(unsigned to);
    // The parcels of the hand-out being made, by worker (null: none yet).
    std::vector<Parcel*> filling;

    // Timing moves, when the server keeps figures: each flush observes, for
    // every move in `unsent`, the time since it was read. A hand-out notes
    // each move once for each worker whose players hear it (`noteMove`, with
    // `moveStamp` counting the moves), and passes them on to those workers
    // with their parcels (`passMovesOn`). The worker's thread only.
    Metrics::Shard* timing = nullptr;
    std::vector<Session::Clock::time_point> unsent;
    std::uint64_t moveStamp = 0;
    void noteMove(unsigned to, Session::Clock::time_point received) {
        if (movesFor.size() <= to) {
            movesFor.resize(to + 1);
            notedAt.resize(to + 1, 0);
        }
        if (notedAt[to] != moveStamp) {
            notedAt[to] = moveStamp;
            movesFor[to].push_back(received);
        }
    }
    void passMovesOn();

private:
    std::vector<std::shared_ptr<Session>> sessions;
    void scheduleFlush();
    void flushAll();

    std::unique_ptr<asio::io_context> owned;
    asio::io_context* context;
    unsigned index;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::thread thread;
    Spacing spacing;
    asio::steady_timer flushTimer;
    Session::Clock::time_point lastFlush{};

    std::vector<std::unique_ptr<SharedBlock>> blocks;
    // The hand-out count at the last trim.
    std::uint64_t handOutAtTrim = 0;
    std::vector<std::vector<std::unique_ptr<Parcel>>> parcels;
    // The moves of the hand-out being made, by the worker that writes them.
    std::vector<std::vector<Session::Clock::time_point>> movesFor;
    std::vector<std::uint64_t> notedAt;

    std::mutex dirtyLock;
    std::vector<std::shared_ptr<Session>> dirty;
    bool flushScheduled = false;
    // The list being flushed: it changes places with `dirty`, so that both
    // keep their capacity and a flush allocates nothing.
    std::vector<std::shared_ptr<Session>> flushing;
};

} // namespace LUM::Server
