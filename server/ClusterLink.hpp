// This server's side of the bus between the servers of one world: what it
// tells the others of its players and its world, what it hears of theirs
// (turned back into calls on its owner), and which of the others are alive.
//
// Subjects (under the bus prefix): a move for players in view or in the far
// band goes on the subject of the cell its player stands in; a move every
// player of the world is owed (the distant band, or every move when interest
// management is off) on world.positions. Joins, quits, rosters, chat, world
// changes and heartbeats go on world subjects, which every server hears in
// the order each server sent them (one subscription).
//
// Bodies, after the envelope (little-endian):
//   move      u8 bands (1 near, 2 far, 4 distant), f32 x, f32 y, the move frame
//   join      f32 x, f32 y, u8 just joined, the name (UTF-8) to the end
//   roster    per player: u32 number, f32 x, f32 y, u8 name length, the name
//   chat, change  the frames the origin's own players were sent
//   heartbeat u8 leaving (1: the server stops, its players are gone)
//
// What it adds to NATS: moves carry a sequence per player, and one not newer
// than the last taken from that player is dropped (it came the other way, on
// a subscription made later, or twice); a server heard for the first time
// gets every server's roster, and rosters go out every few seconds, so that a
// join or quit lost while a link was down heals; a server silent for
// `silence` is gone, and its players with it.
//
// Publishing is safe from any thread. The owner's calls come on a thread of
// the bus, one at a time; `onServerGone` also comes from `tick`.
#pragma once

#include "server/Bus.hpp"
#include "server/BusEnvelope.hpp"
#include "server/MoveSequence.hpp"
#include "server/ServerRoster.hpp"
#include "server/Worker.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace LUM::Server {

// A player as the other servers are told of it.
struct ClusterPlayer final {
    std::uint32_t number = 0;
    std::string name;
    float x = 0;
    float y = 0;
    bool operator==(const ClusterPlayer&) const = default;
};

class ClusterOwner {
public:
    virtual ~ClusterOwner() = default;
    virtual void onRemoteJoin(std::uint32_t origin, const ClusterPlayer& player, bool justJoined) = 0;
    virtual void onRemoteQuit(std::uint32_t origin, std::uint32_t number) = 0;
    // Every player `origin` has now: the others of `origin` are gone.
    virtual void onRemoteRoster(std::uint32_t origin, std::vector<ClusterPlayer> players) = 0;
    virtual void onRemoteMove(std::uint32_t number, Audience audience, float x, float y,
                              std::string_view frame) = 0;
    // Chat lines, or changes to the world (`change`), of player `number`.
    virtual void onRemoteFrames(std::uint32_t number, bool change, std::string_view frames) = 0;
    // `origin` was heard for the first time, or again after it was gone.
    virtual void onServerHeard(std::uint32_t origin) = 0;
    virtual void onServerGone(std::uint32_t origin) = 0;
    virtual void onLink(bool up) = 0;
};

class ClusterLink final {
public:
    struct Settings final {
        std::string url;
        std::string prefix = "lumenfold";
        // This server's number, unique among the world's servers.
        std::uint32_t origin = 0;
        std::chrono::milliseconds silence{2'000};
    };

    // Connects; throws std::runtime_error naming the address when NATS does not answer.
    ClusterLink(Settings settings, ClusterOwner& owner);
    // Tells the others this server is gone, so that they need not wait for its silence.
    ~ClusterLink();
    ClusterLink(const ClusterLink&) = delete;
    ClusterLink& operator=(const ClusterLink&) = delete;

    // Each false (nothing sent) while the link is down.
    bool publishJoin(const ClusterPlayer& player, bool justJoined);
    bool publishQuit(std::uint32_t number);
    bool publishRoster(std::span<const ClusterPlayer> players);
    // `cell`: where the player stands; unused when the distant band is owed.
    bool publishMove(Bus::Cell cell, std::uint32_t number, Audience audience, float x, float y,
                     std::string_view frame);
    bool publishFrames(std::uint32_t number, bool change, std::string_view frames);
    // Call every `heartbeatInterval`: says this server is alive, and tells
    // the owner which others fell silent.
    void tick(std::chrono::steady_clock::time_point now);
    void setCells(std::span<const Bus::Cell> cells) { bus->setCells(cells); }
    // Another server's player is gone however the owner learnt it: its moves will not come again.
    void forget(std::uint32_t number);
    [[nodiscard]] bool isConnected() const { return bus->isConnected(); }
    [[nodiscard]] std::uint32_t getOrigin() const { return settings.origin; }

    static constexpr std::chrono::milliseconds heartbeatInterval{500};

    // The bodies, for whoever reads or writes them.
    [[nodiscard]] static std::string rosterBody(std::span<const ClusterPlayer> players);
    [[nodiscard]] static std::vector<ClusterPlayer> readRoster(std::string_view body);

private:
    void onWorld(std::string_view topic, std::string_view message);
    void onMove(std::string_view message);
    bool send(std::string_view topic, BusEnvelope::Kind kind, std::uint32_t player, std::string body);
    void heard(std::uint32_t origin);

    Settings settings;
    ClusterOwner& owner;
    // The sequence of each of this server's players, and the last taken of the others'.
    std::mutex sequenceLock;
    std::unordered_map<std::uint32_t, std::uint32_t> sequences;
    MoveSequence taken;
    std::mutex rosterLock;
    ServerRoster servers;
    std::unique_ptr<Bus> bus;
};

} // namespace LUM::Server
