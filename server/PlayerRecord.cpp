#include "server/PlayerRecord.hpp"

#include "world/Biomes.hpp"

#include <algorithm>
#include <cmath>

namespace LUM::Server {

namespace {

// The trees in reach are found again once the player has moved this far.
constexpr float refind = 10.0f;

float groundDistance(const Vesk::Math::Vector3& a, const Vesk::Math::Vector3& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

PlayerRecord::PlayerRecord(const ServerMap& serverMap, const Vesk::Math::Vector3& start,
                           Clock::time_point now, Speed rules)
    : map(serverMap), speed(rules), position(start), movedAt(now), dwelledAt(now), allowance(rules.spawn) {
    findNear(now);
}

Vesk::Math::Vector3 PlayerRecord::move(const Vesk::Math::Vector3& claimed, Clock::time_point now) {
    dwell(now);
    const float elapsed = std::chrono::duration<float>(now - movedAt).count();
    movedAt = now;
    // The saved allowance never shrinks below what a newcomer starts with
    // until it is spent, and never grows past the burst.
    allowance = std::max(allowance, std::min(allowance + speed.unitsPerSecond * std::max(elapsed, 0.0f),
                                             std::max(speed.burst, 0.0f)));
    // The character may stand a tile beyond the top and left edges, and on
    // the last tile of the others.
    Vesk::Math::Vector3 target = claimed;
    target.x = std::clamp(target.x, -tileSize, map.getExtentX());
    target.y = std::clamp(target.y, -tileSize, map.getExtentY());
    target.z = std::clamp(target.z, -200.0f, 1000.0f);
    const float distance = groundDistance(position, target);
    if (distance <= allowance) {
        allowance -= distance;
        position = target;
    } else {
        const float share = allowance / distance;
        position.x += (target.x - position.x) * share;
        position.y += (target.y - position.y) * share;
        position.z = target.z;
        allowance = 0;
    }
    stray = groundDistance(position, claimed);
    if (groundDistance(position, nearFrom) > refind)
        findNear(now);
    return position;
}

void PlayerRecord::place(const Vesk::Math::Vector3& at, Clock::time_point now) {
    dwell(now);
    position = at;
    movedAt = now;
    stray = 0;
    findNear(now);
}

PlayerRecord::Clock::duration PlayerRecord::timeNear(std::uint32_t tree, Clock::time_point now) {
    dwell(now);
    for (const Dwell& entry : dwells)
        if (entry.tree == tree)
            return entry.time;
    return {};
}

void PlayerRecord::forget(std::uint32_t tree) {
    std::erase_if(dwells, [tree](const Dwell& entry) { return entry.tree == tree; });
}

void PlayerRecord::dwell(Clock::time_point now) {
    const auto elapsed = now - dwelledAt;
    dwelledAt = now;
    if (elapsed <= Clock::duration::zero())
        return;
    for (Dwell& entry : dwells)
        if (entry.near) {
            entry.time += elapsed;
            entry.seen = now;
        }
}

void PlayerRecord::findNear(Clock::time_point now) {
    nearFrom = position;
    for (Dwell& entry : dwells)
        entry.near = false;
    found.clear();
    map.treesNear(position.x, position.y, chopReach, found);
    for (const ServerMap::Tree* tree : found) {
        const auto known = std::find_if(dwells.begin(), dwells.end(),
                                        [tree](const Dwell& entry) { return entry.tree == tree->entity; });
        if (known != dwells.end()) {
            known->near = true;
            continue;
        }
        if (dwells.size() == keptTrees) {
            // The tree left longest ago makes room; its time is what a client
            // that walked that far away would have lost track of too.
            const auto oldest =
                std::min_element(dwells.begin(), dwells.end(), [](const Dwell& a, const Dwell& b) {
                    return a.near != b.near ? !a.near : a.seen < b.seen;
                });
            if (oldest->near)
                continue;
            dwells.erase(oldest);
        }
        dwells.push_back({tree->entity, {}, true, now});
    }
}

} // namespace LUM::Server
