// The crowd of the frame bench: other players walking around the start, fed through the real player
// stream handler as the network would deliver their moves, and the floor under what drawing them costs.
#pragma once

#include "engine/Clock.hpp"
#include "engine/Vector3.hpp"
#include "network/Endpoint.hpp"
#include "network/channels/PlayerStream.hpp"

#include <SFML/System/Vector2.hpp>
#include <cstddef>
#include <utility>
#include <vector>

namespace LUM {
class GameClass;
}

namespace Bench {

// The process's CPU time so far, every thread's, in seconds.
[[nodiscard]] double cpuSeconds();

// Other players walking around the start. Each walks a circle of its own at walking speed and its
// moves arrive 11 times a second, at a phase of its own, through the real handler.
class Crowd {
public:
    static constexpr double movesPerSecond = 11.0;
    static constexpr float radius = 80.0f;
    static constexpr float walkSpeed = 270.0f;

    explicit Crowd(int count) : count(count) {}

    void join(Vesk::Math::Vector3 local);

    // Every move that is due by now, as the client's update would hand them over.
    void feed();

    [[nodiscard]] long getMoves() const { return moves; }
    [[nodiscard]] std::size_t getPlayers() const { return stream.getPlayers().size(); }

private:
    static constexpr std::uint8_t channel = 1;

    void layOut(Vesk::Math::Vector3 local);
    [[nodiscard]] std::pair<Vesk::Math::Vector3, Vesk::Math::Vector3> place(int i, double t) const;

    int count;
    std::vector<sf::Vector2f> homes;
    LUM::Network::Channels::PlayerStream stream;
    LUM::Network::Endpoint from;
    std::vector<double> next;
    Vesk::Time::Clock clock;
    long moves = 0;
};

// The floor under the crowd's cost: the very quads and labels the crowd's last frame drew, drawn again by
// a bare loop on a cleared window (no world, no game, no messages), once as the game draws them (a call
// per character and one for every label) and once as one call per texture. What remains is what the
// renderer itself needs for those pixels, above what clearing and showing the window costs.
void timeCrowdPixels(const LUM::GameClass& core, int frames);

} // namespace Bench
