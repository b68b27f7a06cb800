// The message bus between the servers of one world, on NATS. Moves go out on
// one subject per interest-grid cell (`<prefix>.cell.<column>.<row>`), and a
// server subscribes to exactly the cells its players care about; chat, joins,
// quits, world changes and the servers' heartbeats go on world subjects
// (`<prefix>.world.<topic>`), which every server hears.
//
// What NATS promises on core subjects: messages from one connection reach
// each subscriber in the order they were published, at most once; a message
// published while a subscriber is away, or while the link reconnects, may be
// lost, and nothing is stored. What this adds: every message carries its
// origin server and a sequence per player (BusEnvelope), and a receiver keeps
// only what is newer than what it showed (MoveSequence). That covers what the
// order guarantee leaves open here, since a player who walks into a new cell
// reaches a listener on a second subscription, which may be delivered ahead
// of or behind the first; a late or doubled move is dropped instead of
// moving the player back. Losing a move is harmless, since the next one (a
// tenth of a second later) carries the whole position. What must not be lost
// (world changes) lives in the database as well, and a change is refused
// rather than accepted when the bus is down (`publish` says so).
//
// ClusterLink adds what a world of servers needs beyond this: rosters that
// mend lost joins and quits, and heartbeats that tell a dead server.
//
// A server does not hear its own messages (it shows them to its own players
// directly). Callbacks run on a thread of libnats, never on the caller's, and
// one at a time; they may publish and change the subscriptions, but must not
// destroy the bus.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>

struct __natsConnection;
struct __natsSubscription;
struct __natsMsg;

namespace LUM::Server {

class Bus final {
public:
    struct Cell final {
        int column = 0;
        int row = 0;
        auto operator<=>(const Cell&) const = default;
    };
    struct Settings final {
        std::string url;                  // nats://host:port, or several separated by commas
        std::string prefix = "lumenfold"; // subjects start with this, so worlds can share a NATS
        std::string name = "lumenfold-server";
        std::chrono::milliseconds reconnectWait{250};
    };
    struct Handlers final {
        std::function<void(Cell cell, std::string_view message)> move;
        std::function<void(std::string_view topic, std::string_view message)> world;
        // The link to NATS went down (false) or came back (true); told a
        // moment after `isConnected` has changed.
        std::function<void(bool up)> link;
    };

    // Connects and subscribes to the world subjects. Throws std::runtime_error
    // naming the address (its password masked) when NATS does not answer. Once
    // connected, the bus reconnects by itself, forever, and subscribes again.
    Bus(Settings settings, Handlers handlers);
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // Publishes; false (and nothing sent) while the link is down.
    bool publishMove(Cell cell, std::string_view message);
    bool publishWorld(std::string_view topic, std::string_view message);
    // Subscribes to exactly these cells: the new ones are added, the others dropped.
    void setCells(std::span<const Cell> cells);
    [[nodiscard]] std::set<Cell> getCells() const;
    [[nodiscard]] bool isConnected() const;
    // Waits until NATS has taken everything published so far (and so, has
    // the subscriptions made so far); false after `timeout` or while down.
    bool flush(std::chrono::milliseconds timeout);

    [[nodiscard]] std::string cellSubject(Cell cell) const;
    [[nodiscard]] std::string worldSubject(std::string_view topic) const;

private:
    static void onMessage(__natsConnection* connection, __natsSubscription* subscription, __natsMsg* message,
                          void* closure);
    static void onDisconnected(__natsConnection* connection, void* closure);
    static void onReconnected(__natsConnection* connection, void* closure);
    static void onClosed(__natsConnection* connection, void* closure);
    void deliver(std::string_view subject, std::string_view data);
    void linkChanged(bool up);
    bool publish(const std::string& subject, std::string_view message);
    [[noreturn]] void fail(const std::string& what, int status) const;

    Settings settings;
    Handlers handlers;
    std::string shownUrl;
    __natsConnection* connection = nullptr;
    __natsSubscription* worldSubscription = nullptr;
    mutable std::mutex subscriptionsLock;
    std::map<Cell, __natsSubscription*> cells;
    // Held while a callback runs: callbacks come one at a time, and the
    // destructor waits for the one under way.
    std::mutex deliveryLock;
    bool closing = false;
    // The connection's last callback has come: the destructor may free it.
    std::mutex closedLock;
    std::condition_variable closedSignal;
    bool closed = false;
};

} // namespace LUM::Server
