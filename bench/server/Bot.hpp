// One simulated player for the load tool: connects, introduces itself, walks (see Walker.hpp) and
// sends 11 moves a second as the client does, a chat line now and then and, in a soak, fells trees
// and leaves. It keeps what it sent (the time and place of each move, each chat line) where every
// other bot can read it, so that a receiver can tell a relay's latency and, from a gap in what it
// heard, whether the server left out something it had to deliver (BotDelivery.cpp).
#pragma once

#include "bench/server/LoadStats.hpp"
#include "bench/server/Walker.hpp"
#include "server/ServerMap.hpp"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace LUM::LoadBot {

using Clock = std::chrono::steady_clock;

// Where every player starts (tile 128,128), and how far from it the bots stay unless spread.
inline constexpr float startTile = 11520.0f;
inline constexpr float nearStart = 250.0f;

// Microseconds since the tool started; the time every bot stamps and compares.
[[nodiscard]] std::int64_t nowMicros();

class Bot;

struct MoveRecord final {
    std::int64_t sent = 0;
    float x = 0, y = 0;
    bool speedChanged = false;
};

struct Felling final {
    std::int64_t sent = 0;
    std::uint32_t entity = 0;
    std::uint32_t by = 0;
};

// One thing each bot sent: a move or a chat line, when it was sent.
struct ChatRecord final {
    std::int64_t sent = 0;
};

// Every bot's moves (or chat lines), by bot index, in the order each bot sent them. Kept by number
// first: bots send at one pace, so the records that receivers look up at a time, each sender's
// latest few, lie together in a few pages instead of one page per sender. A bot writes only its
// own records and publishes each before it sends it; any thread reads what was published.
template <typename Record> class SentBook final {
public:
    void reset(std::size_t bots, std::size_t perBot) {
        stride = bots;
        capacity = perBot;
        records.assign(bots * perBot, {});
        published = std::vector<std::atomic<std::uint32_t>>(bots);
    }
    [[nodiscard]] std::size_t getCapacity() const { return capacity; }
    // False when the bot has used up its room.
    bool publish(std::uint32_t bot, const Record& record) {
        const std::uint32_t seq = published[bot].load(std::memory_order_relaxed);
        if (seq >= capacity)
            return false;
        records[seq * stride + bot] = record;
        published[bot].store(seq + 1, std::memory_order_release);
        return true;
    }
    [[nodiscard]] std::uint32_t count(std::uint32_t bot) const {
        return published[bot].load(std::memory_order_acquire);
    }
    void prefetchCount(std::uint32_t bot) const { __builtin_prefetch(&published[bot]); }
    [[nodiscard]] const Record& at(std::uint32_t bot, std::uint32_t seq) const {
        return records[seq * stride + bot];
    }
    // The first of the bot's records from `from` up to `upTo` sent at `t` or later (`upTo` if none).
    [[nodiscard]] std::uint32_t firstSentFrom(std::uint32_t bot, std::uint32_t from, std::uint32_t upTo,
                                              std::int64_t t) const {
        while (from < upTo) {
            const std::uint32_t middle = from + (upTo - from) / 2;
            if (at(bot, middle).sent < t)
                from = middle + 1;
            else
                upTo = middle;
        }
        return from;
    }

private:
    std::size_t stride = 0;
    std::size_t capacity = 0;
    std::vector<Record> records;
    std::vector<std::atomic<std::uint32_t>> published;
};

using MoveBook = SentBook<MoveRecord>;

// Shared by every bot of a run. The settings are written before the bots start; the rest is atomic
// or behind the mutex.
struct Phase final {
    // Settings.
    // The servers of one world the bots are dealt to in turn: bot i plays on server (i - 1) % servers.
    std::uint32_t servers = 1;
    const WalkMap* map = nullptr; // null: everyone near the start
    float roam = nearStart;       // how far from the start a bot walks, without a map
    float nearHalfWidth = 800.0f; // the near range, half of each side
    float nearHalfHeight = 600.0f;
    float farHalfWidth = 2900.0f; // where every change of speed is owed, likewise
    float farHalfHeight = 2700.0f;
    std::int64_t chatInterval = 10'000'000;
    std::int64_t fellInterval = 0; // 0: no fellings
    std::int64_t roadInterval = 0; // 0: no roads
    std::int64_t chopInterval = 0; // 0: no chopping
    // The map's trees and land, for a chopping bot to find a tree within reach and a road-laying one
    // to lay only on land, as a player can; null when bots do neither.
    const LUM::Server::ServerMap* treeMap = nullptr;
    std::size_t historyMoves = 0; // moves a bot may send in the whole run
    // The map's trees, felled in this order, each once: a world file fresh for the run has them all standing.
    std::vector<std::uint32_t> trees;
    std::uint32_t checkEvery = 1; // bots whose index is a multiple check what they hear

    std::atomic<bool> sending{false};
    std::atomic<std::int64_t> measureFrom{0};
    std::atomic<std::int64_t> measureUntil{0};
    std::atomic<unsigned> accepted{0};
    std::atomic<unsigned> refused{0};
    std::atomic<unsigned> ended{0};
    // Every byte any bot received, so the end of a run can wait for the relays still on their way.
    std::atomic<std::uint64_t> bytesReceived{0};

    // Every bot of the run by index (1-based); player numbers the server gave to each, learnt from
    // the player list.
    std::vector<std::atomic<Bot*>> bots;
    std::atomic<std::uint32_t> botCount{0};
    std::vector<std::atomic<std::uint32_t>> botOfNumber;
    MoveBook moves;
    SentBook<ChatRecord> chats;

    std::mutex fellingsMutex;
    std::vector<Felling> fellings;
    std::atomic<std::uint32_t> nextEntity{0};

    // `maxNumbers` is a power of two: numbers past it wrap around.
    Phase(std::size_t maxBots, std::size_t maxNumbers) : bots(maxBots + 1), botOfNumber(maxNumbers) {}

    [[nodiscard]] bool inWindow(std::int64_t t) const {
        return t >= measureFrom.load(std::memory_order_relaxed) &&
               t < measureUntil.load(std::memory_order_relaxed);
    }
    [[nodiscard]] Bot* bot(std::uint32_t index) const {
        return index < bots.size() ? bots[index].load(std::memory_order_acquire) : nullptr;
    }
};

class Bot final : public std::enable_shared_from_this<Bot> {
public:
    Bot(asio::io_context& io, const asio::ip::tcp::endpoint& server, LoadStats& stats, Phase& phase,
        std::uint32_t index, float x, float y);

    void start();
    // Sends whatever is due at `now` (microseconds from nowMicros()).
    void tick(std::int64_t now);
    // Says goodbye and leaves, as a player closing the game; what it should have heard until
    // `grace` microseconds before now is checked first.
    void quit(std::int64_t grace);
    // Checks what it should have heard until `until` (nothing when 0), then closes: the end of a run.
    void finish(std::int64_t until);
    void close();

    [[nodiscard]] std::uint32_t getIndex() const { return index; }
    [[nodiscard]] bool isPlaying() const { return accepted && !closed; }
    [[nodiscard]] bool checks() const { return index % phase.checkEvery == 0; }

    // Read by the other bots (any thread).
    [[nodiscard]] std::int64_t acceptedAt() const { return acceptedTime.load(std::memory_order_acquire); }
    [[nodiscard]] std::int64_t leftAt() const { return leftTime.load(std::memory_order_acquire); }
    [[nodiscard]] std::uint32_t movesPublished() const { return phase.moves.count(index); }
    [[nodiscard]] const MoveRecord& move(std::uint32_t seq) const { return phase.moves.at(index, seq); }
    [[nodiscard]] std::uint32_t chatsPublished() const { return phase.chats.count(index); }
    [[nodiscard]] std::int64_t chatSent(std::uint32_t seq) const { return phase.chats.at(index, seq).sent; }
    // Where this bot said it was at `t`: its last move sent at or before then.
    [[nodiscard]] const MoveRecord* positionAt(std::int64_t t) const;

private:
    // What this bot heard from another, by the other's index.
    struct Heard {
        std::uint32_t move = 0; // last move number + 1; 0 before the first
        std::uint32_t chat = 0; // the same for chat lines
        bool joined = false;
        bool quit = false;
    };

    // A whole frame of the chunk being handled.
    struct Frame {
        const char* payload;
        std::size_t size;
        std::uint8_t channel;
    };

    // Sets when the first move, chat line and felling go out; each of the send steps below sends
    // what is due at `now` and sets when the next one is.
    void startSending(std::int64_t now);
    void sendMove(std::int64_t now);
    void sendChat(std::int64_t now);
    void sendFelling(std::int64_t now);
    // Lays road on the tile the bot stands on, or takes it up again.
    void sendRoad(std::int64_t now);
    // Starts chopping the nearest tree within reach, or stops chopping the one it chops.
    void sendChop(std::int64_t now);
    void read();
    void onRead(const std::error_code& error, std::size_t bytes);
    // Cuts the `bytes` just read into `chunk` into frames and handles them.
    void consume(std::size_t bytes);
    void handleFrame(std::uint8_t channel, const char* payload, std::size_t size, std::int64_t now);
    void onMove(std::uint32_t number, const char* payload, std::int64_t now);
    // Hints to the processor what handling a move frame will read: how many
    // moves the sender published and what was heard from it; then the
    // sender's record of the move.
    void prefetchSender(const Frame& frame) const;
    void prefetchRecord(const Frame& frame) const;
    // The index of the bot whose move `frame` carries, or 0 when it carries none.
    [[nodiscard]] std::uint32_t senderOfMove(const Frame& frame) const;
    void onChat(std::uint32_t number, const char* text, std::size_t size);
    void onPlayerInfo(std::uint32_t number, const char* payload, std::size_t size);
    void queue(const std::string& frame, std::int64_t now);
    void flush();
    void fail();
    Heard& heardFrom(std::uint32_t botIndex);
    // Counts what the server owed this bot from `sender` but never delivered, up to `until`.
    void checkMissing(std::uint32_t senderIndex, Heard& heard, std::uint32_t moveUpTo, std::uint32_t chatUpTo,
                      std::int64_t until);
    void checkAll(std::int64_t until);
    [[nodiscard]] bool owedMove(const MoveRecord& record, std::int64_t until) const;
    // Whether `record` was owed to this bot standing at `mine` (its move at the time).
    [[nodiscard]] bool owedFrom(const MoveRecord& record, const MoveRecord& mine) const;
    // The number of this bot's last move sent at or before `t` (noMove: none), looking on from
    // `earlier`, its move at an earlier time, or searching all when that is noMove.
    [[nodiscard]] std::uint32_t moveAt(std::int64_t t, std::uint32_t earlier) const;
    static constexpr std::uint32_t noMove = ~0u;
    // Whether none of the sender's moves from `first` up to `upTo` can have been owed: neither bot
    // walks faster than a walker, so when the first lay beyond every owed range by more than both
    // could close over the gap, all did. Spares looking at each move of a long thinned gap.
    [[nodiscard]] bool beyondReach(std::uint32_t senderIndex, std::uint32_t first, std::uint32_t upTo) const;
    [[nodiscard]] bool present(std::int64_t t, std::int64_t until) const;

    asio::ip::tcp::socket socket;
    asio::ip::tcp::endpoint server;
    LoadStats& stats;
    Phase& phase;
    std::uint32_t index;
    Walker walker;
    bool accepted = false;
    bool closed = false;
    bool writing = false;
    bool started = false;
    bool checked = false;
    bool quitting = false;
    std::uint8_t playerChannel = 1;
    std::uint8_t chatChannel = 2;
    std::int64_t nextMove = 0;
    std::int64_t nextChat = 0;
    std::int64_t nextFell = 0;
    std::int64_t nextRoad = 0;
    std::int64_t nextChop = 0;
    std::uint32_t choppedTree = 0; // 0: none
    std::int64_t choppedFrom = 0;
    bool roadLaid = false;
    std::int64_t nextKeepAlive = 0;
    std::atomic<std::int64_t> acceptedTime{-1};
    std::atomic<std::int64_t> leftTime{-1};
    std::vector<Heard> heard;
    std::vector<std::uint32_t> fellingsHeard;
    std::string inbox;
    std::vector<Frame> frames;
    std::string outbox;
    std::string inFlight;
    char chunk[65536];
};

} // namespace LUM::LoadBot
