// The server's own record of one player: where it believes the player is, and
// how long the player has spent within chopping reach of each tree around.
// Every check of what the player changes follows this record, not what the
// client claims. Used on the player's session thread only.
#pragma once

#include "engine/Vector3.hpp"
#include "server/RateLimiter.hpp"
#include "server/ServerMap.hpp"

#include <chrono>
#include <cstdint>
#include <vector>

namespace LUM::Server {

// How a move is believed. A running character covers 675 units a second
// (no faster diagonally, nor while jumping); the record lets a player
// cover a tenth more, and saves up to `burst` units of what went unused,
// so that moves a stalled network delivers late and all at once are still
// believed. A newcomer starts with `spawn` units saved, enough to walk to
// a spot a few tiles from the start.
struct PlayerSpeed final {
    float unitsPerSecond = 675.0f * 1.1f;
    float burst = 675.0f * 1.1f;
    float spawn = 900.0f;
};

class PlayerRecord final {
public:
    using Clock = std::chrono::steady_clock;

    using Speed = PlayerSpeed;
    // A client's chopping reach is 300 units from the tree; its position
    // reaches the server up to a move late, in which a running player covers
    // about 60 units: the server counts time within 350.
    static constexpr float chopReach = 350.0f;
    // The trees whose time is kept; a circle of chopping reach holds fewer
    // than ten even in the thickest forest.
    static constexpr std::size_t keptTrees = 24;

    PlayerRecord(const ServerMap& map, const Vesk::Math::Vector3& start, Clock::time_point now,
                 Speed speed = Speed());

    // Takes a move the client claims and returns where the player is believed
    // to be: the claim, or as far towards it as the player could have gone.
    // Time spent at the old position counts for the trees around it first.
    Vesk::Math::Vector3 move(const Vesk::Math::Vector3& claimed, Clock::time_point now);
    // How far the last claim was from the belief.
    [[nodiscard]] float getStray() const { return stray; }
    [[nodiscard]] const Vesk::Math::Vector3& getPosition() const { return position; }
    [[nodiscard]] const Speed& getSpeed() const { return speed; }
    // Puts the player where the server says, as when it has been told so.
    void place(const Vesk::Math::Vector3& at, Clock::time_point now);

    // The time spent within chopping reach of the tree, up to `now`.
    [[nodiscard]] Clock::duration timeNear(std::uint32_t tree, Clock::time_point now);
    // Forgets the time near a tree that fell.
    void forget(std::uint32_t tree);

    // When the client was last told where it stands.
    Clock::time_point toldAt{};
    // The player holds a log on its rope.
    bool dragging = false;
    // A hand clicks a road tile at most ten times a second, a little faster in
    // a burst; chops, strips, trims and ties come slower still.
    RateLimiter roads{20, std::chrono::seconds(2)};
    RateLimiter actions{20, std::chrono::seconds(5)};

private:
    struct Dwell final {
        std::uint32_t tree = 0;
        Clock::duration time{};
        bool near = false;
        Clock::time_point seen{};
    };
    // Adds the time since the last update to every tree in reach of the position.
    void dwell(Clock::time_point now);
    void findNear(Clock::time_point now);

    const ServerMap& map;
    Speed speed;
    Vesk::Math::Vector3 position;
    Clock::time_point movedAt;
    Clock::time_point dwelledAt;
    float allowance;
    float stray = 0;
    // Where the trees in reach were last found.
    Vesk::Math::Vector3 nearFrom;
    std::vector<Dwell> dwells;
    std::vector<const ServerMap::Tree*> found;
};

} // namespace LUM::Server
