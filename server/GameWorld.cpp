/*
 * Decides which requests to change trees, logs and roads take effect, and holds the resulting
 * world in memory. A request method takes `lock`, checks the request against the map and the
 * player's record, and returns an Outcome: frames to relay when accepted, a cause and perhaps a
 * correcting frame when refused, or an empty one when there is nothing to do. Lasting changes pass
 * through keep() into `pending`, and flush() writes them on the store loop; with claimFellings on,
 * a felling asks the store first instead. greeting() encodes the whole world for a newcomer and
 * caches it in `encoded`. Private helpers expect the lock to be held already.
 */
#include "server/GameWorld.hpp"

#include "server/Protocol.hpp"
#include "world/Biomes.hpp"

#include <algorithm>
#include <asio/post.hpp>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace LUM::Server {

namespace W = Network::WorldMessages;
using Verdict = GameWorld::Outcome::Verdict;

namespace {

// A log is pulled to no more than this from the hand of the player who drags it.
constexpr float ropeLength = 250.0f;
// The hand holding the rope, from the character's position.
constexpr float handX = -45.0f;
constexpr float handY = -64.0f;

// The checksum must be set before the packet is turned into bytes, as it travels inside them.
std::string frame(Network::Packet packet) {
    packet.computeCrc();
    return packet.serialize();
}

GameWorld::Outcome accepted(std::string relay) {
    return {Verdict::Accepted, std::move(relay), {}, ""};
}

GameWorld::Outcome refused(const char* cause, std::string correction) {
    return {Verdict::Refused, {}, std::move(correction), cause};
}

float groundDistance(const Vesk::Math::Vector3& a, float x, float y) {
    return std::hypot(a.x - x, a.y - y);
}

} // namespace

// `trees` runs parallel to map.getTrees(), so one index serves both. `roads` holds one byte per
// tile, row after row: on a map 4 wide, tile (1, 2) is at 1 + 2 * 4 = 9. The stored fellings are
// applied before the stored logs, because a log counts only if its tree is felled.
GameWorld::GameWorld(const ServerMap& serverMap, WorldStore& worldStore, asio::io_context& loop,
                     std::function<void(const std::string&)> onFailure, Rules worldRules)
    : map(serverMap), store(worldStore), storeLoop(loop), fail(std::move(onFailure)), rules(worldRules),
      trees(map.getTrees().size()), roads(static_cast<std::size_t>(map.getWidth()) * map.getHeight(), 0) {
    for (std::size_t i = 0; i < trees.size(); ++i) {
        const ServerMap::Tree& tree = map.getTrees()[i];
        // Until a log is dragged it lies at a fixed offset from its tree.
        trees[i].log = {tree.x + W::logRestX, tree.y + W::logRestY, 0.0f};
    }
    // What the file holds beyond the map (the numbers of no tree, roads off
    // the land, which an older server took on trust) stays in the file but
    // is not part of the world.
    for (const std::uint32_t entity : store.getFelledTrees())
        if (Tree* tree = find(entity); tree != nullptr && !tree->felled) {
            // The test above skips a tree already marked, so an entity stored twice enters
            // `felled` once.
            tree->felled = true;
            felled.push_back(entity);
        }
    for (const WorldStore::Road& road : store.getRoads())
        if (map.isLand(road.x, road.y)) {
            roads[road.x + static_cast<std::size_t>(road.y) * map.getWidth()] = 1;
            ++roadCount;
        }
    for (const std::uint32_t entity : store.getStrippedTrees())
        if (Tree* tree = find(entity))
            tree->stripped = true;
    for (const WorldStore::Log& log : store.getLogs())
        if (Tree* tree = find(log.entity); tree != nullptr && tree->felled) {
            tree->trimmed = log.trimmed;
            tree->stripped = tree->stripped || log.stripped;
            // Makes greeting() send the stored position, even for a log that is neither trimmed
            // nor stripped.
            tree->moved = true;
            tree->log = {log.x, log.y, 0.0f};
        }
}

// The map hands back a pointer into its own tree list, and its distance from the start is the
// index here: the fourth tree gives 3. Unknown entities give null, which callers must test.
GameWorld::Tree* GameWorld::find(std::uint32_t entity) {
    const ServerMap::Tree* tree = map.findTree(entity);
    return tree == nullptr ? nullptr : &trees[static_cast<std::size_t>(tree - map.getTrees().data())];
}

const GameWorld::Tree* GameWorld::find(std::uint32_t entity) const {
    const ServerMap::Tree* tree = map.findTree(entity);
    return tree == nullptr ? nullptr : &trees[static_cast<std::size_t>(tree - map.getTrees().data())];
}

std::string GameWorld::roadFrame(std::uint16_t x, std::uint16_t y) const {
    std::lock_guard guard(lock);
    // The bounds are tested first, since an x beyond the width would otherwise read a tile of
    // another row. A tile off the map is reported as having no road.
    const bool lies = x < map.getWidth() && y < map.getHeight() &&
                      roads[x + static_cast<std::size_t>(y) * map.getWidth()] != 0;
    return frame(W::road({x, y, lies}));
}

std::string GameWorld::stateFrames(std::uint32_t entity) const {
    std::lock_guard guard(lock);
    const Tree* tree = find(entity);
    if (tree == nullptr)
        return {};
    // A felled tree is described by its log alone; a standing one needs two frames, its flags and
    // its chopping progress.
    return tree->felled ? logFrame(entity, *tree)
                        : treeFrame(entity, *tree) + choppingFrame(entity, *tree, Clock::now());
}

bool GameWorld::inView(const Vesk::Math::Vector3& from, float x, float y) const {
    // A rectangle around the player, edges included, not a circle.
    return std::abs(x - from.x) <= rules.viewHalfWidth && std::abs(y - from.y) <= rules.viewHalfHeight;
}

std::string GameWorld::treeFrame(std::uint32_t entity, const Tree& tree) const {
    const auto flags =
        static_cast<std::uint8_t>((tree.felled ? W::treeFelled : 0) | (tree.stripped ? W::treeStripped : 0));
    return frame(W::treeState({entity, flags}));
}

std::string GameWorld::logFrame(std::uint32_t entity, const Tree& tree) const {
    const auto flags =
        static_cast<std::uint8_t>((tree.trimmed ? W::logTrimmed : 0) | (tree.stripped ? W::logStripped : 0));
    return frame(W::logState({entity, flags, tree.dragger, tree.log}));
}

// The stored progress dates from `chopFrom`, so the time since is added while someone is chopping:
// 0.2 stored and 3 seconds of work give 0.2 + 3 / 15 = 0.4. The sum is capped at 1 and the tree
// itself is left unchanged.
std::string GameWorld::choppingFrame(std::uint32_t entity, const Tree& tree, Clock::time_point now) const {
    float progress = tree.progress;
    if (tree.chopper != 0)
        progress += std::chrono::duration<float>(now - tree.chopFrom).count() / 15.0f;
    return frame(W::chopping({entity, tree.chopper, std::min(progress, 1.0f)}));
}

// Accepts a felling once per tree. Without claimFellings the change is marked and queued under one
// hold of the lock; with it, the lock is let go while the store decides between servers, and the
// tree is looked at again afterwards.
GameWorld::Outcome GameWorld::fell(std::uint32_t entity, PlayerRecord& record, Clock::time_point now) {
    std::unique_lock guard(lock);
    Tree* tree = find(entity);
    if (tree == nullptr)
        return refused("no such tree", {});
    if (tree->felled)
        return {};
    if (rules.checks && record.timeNear(entity, now) < rules.chopTime)
        // Stands the tree up again on the sender's screen.
        return refused("felled too soon", treeFrame(entity, *tree));
    record.forget(entity);
    if (rules.claimFellings) {
        // The store answers over the network: the world is not held meanwhile.
        guard.unlock();
        // `tree` stays valid without the lock because `trees` keeps its size after construction,
        // but its fields may change in the meantime.
        bool won = false;
        try {
            won = store.claimFelling(entity);
        } catch (const std::runtime_error& error) {
            fail(error.what());
            // The failure is reported without the lock; it is taken again because treeFrame()
            // reads the tree.
            guard.lock();
            return refused("world store unavailable", treeFrame(entity, *tree));
        }
        guard.lock();
        // Another server's felling came first: its own message tells everyone.
        if (!won || tree->felled) {
            // The tree falls here too, so that later requests and greetings agree with the store,
            // but nothing is relayed.
            markFelled(entity, *tree);
            return {};
        }
        // No keep() on this path: the claim has already taken the felling to the store.
        markFelled(entity, *tree);
        return accepted(Protocol::entityMessage(entity, Protocol::felledTreeMessage));
    }
    markFelled(entity, *tree);
    keep({WorldStore::Change::What::Felled, entity, {}, {}});
    return accepted(Protocol::entityMessage(entity, Protocol::felledTreeMessage));
}

// Does nothing the second time, which keeps each entity in `felled` once. Clearing the chopper
// stops left() from sending chopping progress for a tree that is down.
void GameWorld::markFelled(std::uint32_t entity, Tree& tree) {
    if (tree.felled)
        return;
    tree.felled = true;
    tree.chopper = 0;
    felled.push_back(entity);
    encoded.reset();
}

GameWorld::Outcome GameWorld::road(const W::RoadTile& tile, PlayerRecord& record) {
    std::lock_guard guard(lock);
    const bool onMap = tile.x < map.getWidth() && tile.y < map.getHeight();
    // Off the map the index is just 0 and is not used: `lies` tests `onMap` first, and such a tile
    // is refused before anything is written.
    const std::size_t index = onMap ? tile.x + static_cast<std::size_t>(tile.y) * map.getWidth() : 0;
    const bool lies = onMap && roads[index] != 0;
    const std::string correction = frame(W::road({tile.x, tile.y, lies}));
    if (!onMap || !map.isLand(tile.x, tile.y))
        return refused("road off the land", correction);
    // Distance is judged from the middle of the tile: tile 3 has its centre at 3.5 tile sizes.
    const float centreX = (static_cast<float>(tile.x) + 0.5f) * tileSize;
    const float centreY = (static_cast<float>(tile.y) + 0.5f) * tileSize;
    if (rules.checks && !inView(record.getPosition(), centreX, centreY))
        return refused("road out of view", correction);
    if (lies == tile.laid)
        return {};
    roads[index] = tile.laid ? 1 : 0;
    // Adding the largest size_t wraps around and so subtracts one: 5 roads become 4. A tile
    // already in the wanted state has returned above, so the count changes only when a tile does.
    roadCount += tile.laid ? 1 : static_cast<std::size_t>(-1);
    keep({tile.laid ? WorldStore::Change::What::RoadLaid : WorldStore::Change::What::RoadRemoved,
          0,
          {tile.x, tile.y},
          {}});
    return accepted(frame(W::road(tile)));
}

// Notes who is chopping and from when, so that progress can be worked out later without a timer. A
// new chopper replaces the one before.
GameWorld::Outcome GameWorld::chop(const W::Chop& chop, std::uint32_t number, PlayerRecord& record,
                                   Clock::time_point now) {
    std::lock_guard guard(lock);
    Tree* tree = find(chop.tree);
    if (tree == nullptr)
        return refused("no such tree", {});
    if (tree->felled)
        return refused("chopping a felled tree", treeFrame(chop.tree, *tree));
    const ServerMap::Tree& where = *map.findTree(chop.tree);
    if (chop.chopping) {
        if (rules.checks && groundDistance(record.getPosition(), where.x, where.y) > PlayerRecord::chopReach)
            return refused("chopping out of reach", choppingFrame(chop.tree, *tree, now));
        tree->chopper = number;
        tree->chopFrom = now;
        // The progress comes from the client. NaN would pass through clamp, so a value that is not
        // finite counts as 0 here and leaves the stored progress alone when chopping stops.
        tree->progress = std::isfinite(chop.progress) ? std::clamp(chop.progress, 0.0f, 1.0f) : 0.0f;
    } else {
        // A late stop from a player whose place another has taken must not end the other's
        // chopping.
        if (tree->chopper != number)
            return {};
        tree->progress =
            std::isfinite(chop.progress) ? std::clamp(chop.progress, 0.0f, 1.0f) : tree->progress;
        tree->chopper = 0;
    }
    // Chopping is not written to the store, so keep() is not called and the cached greeting has to
    // be dropped here.
    encoded.reset();
    return accepted(choppingFrame(chop.tree, *tree, now));
}

GameWorld::Outcome GameWorld::strip(std::uint32_t entity, PlayerRecord& record) {
    std::lock_guard guard(lock);
    Tree* tree = find(entity);
    if (tree == nullptr)
        return refused("no such tree", {});
    if (tree->felled)
        return refused("stripping a felled tree", treeFrame(entity, *tree));
    // A standing tree is measured from its place on the map; trim() measures from the log, which
    // may have been dragged away.
    const ServerMap::Tree& where = *map.findTree(entity);
    if (rules.checks && !inView(record.getPosition(), where.x, where.y))
        return refused("stripping out of view", treeFrame(entity, *tree));
    if (tree->stripped)
        return {};
    tree->stripped = true;
    keep({WorldStore::Change::What::Stripped, entity, {}, {}});
    return accepted(treeFrame(entity, *tree));
}

GameWorld::Outcome GameWorld::trim(std::uint32_t entity, PlayerRecord& record) {
    std::lock_guard guard(lock);
    Tree* tree = find(entity);
    if (tree == nullptr)
        return refused("no such log", {});
    // Strip needs a standing tree and trim a felled one. The correction is a tree frame here
    // because there is no log to describe yet.
    if (!tree->felled)
        return refused("trimming a standing tree", treeFrame(entity, *tree));
    if (rules.checks && !inView(record.getPosition(), tree->log.x, tree->log.y))
        return refused("trimming out of view", logFrame(entity, *tree));
    if (tree->trimmed)
        return {};
    tree->trimmed = true;
    // Stores the whole log, not just the trimming, so its current position is kept as well.
    keepLog(entity, *tree);
    return accepted(logFrame(entity, *tree));
}

// Gives a free log to a player. `dragger` and `held` say the same thing from either side and must
// change together: the first finds the holder of a log, the second the log of a player. A
// `dragger` of 0 means the log is free.
GameWorld::Outcome GameWorld::tie(std::uint32_t entity, std::uint32_t number, PlayerRecord& record) {
    std::lock_guard guard(lock);
    Tree* tree = find(entity);
    if (tree == nullptr)
        return refused("no such log", {});
    if (!tree->felled)
        return refused("tying a standing tree", treeFrame(entity, *tree));
    if (tree->dragger == number)
        return {};
    if (tree->dragger != 0)
        return refused("log held by another", logFrame(entity, *tree));
    if (rules.checks && groundDistance(record.getPosition(), tree->log.x, tree->log.y) > rules.ropeReach)
        return refused("log out of reach", logFrame(entity, *tree));
    // One log to a rope: a second tie lets go of the first where it lies.
    std::string relay;
    const auto holding =
        std::find_if(held.begin(), held.end(), [number](const auto& h) { return h.first == number; });
    if (holding != held.end()) {
        // If player 7 holds log 12 and ties log 30, the relay has log 12 with no dragger first,
        // then log 30 with dragger 7.
        const std::uint32_t other = holding->second;
        held.erase(holding);
        if (Tree* before = find(other))
            relay += release(other, *before);
    }
    tree->dragger = number;
    held.emplace_back(number, entity);
    // Tying is not stored; the store hears of the log when release() records where it was let go.
    encoded.reset();
    relay += logFrame(entity, *tree);
    return accepted(std::move(relay));
}

GameWorld::Outcome GameWorld::untie(std::uint32_t entity, std::uint32_t number) {
    std::lock_guard guard(lock);
    Tree* tree = find(entity);
    if (tree == nullptr)
        return refused("no such log", {});
    // Untying a log nobody holds changes nothing and is no offence; only a log in another's hands
    // is refused.
    if (tree->dragger != number)
        return tree->dragger == 0 ? Outcome{} : refused("log held by another", logFrame(entity, *tree));
    std::erase_if(held, [number](const auto& h) { return h.first == number; });
    return accepted(release(entity, *tree));
}

// Leaves `held` alone, so that callers can walk that list while releasing; each of them removes
// the entry itself.
std::string GameWorld::release(std::uint32_t entity, Tree& tree) {
    tree.dragger = 0;
    keepLog(entity, tree);
    return logFrame(entity, tree);
}

// Drags the log behind its player. Nothing is relayed or queued for the store here; the position
// is stored on release.
void GameWorld::moved(std::uint32_t number, const Vesk::Math::Vector3& position) {
    std::lock_guard guard(lock);
    const auto holding =
        std::find_if(held.begin(), held.end(), [number](const auto& h) { return h.first == number; });
    if (holding == held.end())
        return;
    Tree* tree = find(holding->second);
    // Only a trimmed log is dragged; an untrimmed one stays on the rope where it lies.
    if (tree == nullptr || !tree->trimmed)
        return;
    const float hx = position.x + handX;
    const float hy = position.y + handY;
    const float dx = tree->log.x - hx;
    const float dy = tree->log.y - hy;
    const float distance = std::hypot(dx, dy);
    if (distance <= ropeLength)
        return;
    // Keeps the direction from hand to log and shortens the distance to the rope's length. With
    // the hand at (0, 0) and the log at (300, 400) the distance is 500, so the log comes to (150,
    // 200). The check above also rules out a division by zero.
    tree->log.x = hx + dx * ropeLength / distance;
    tree->log.y = hy + dy * ropeLength / distance;
    tree->moved = true;
}

// Frees what a departing player was holding or chopping and returns the frames that tell the
// others.
std::string GameWorld::left(std::uint32_t number) {
    std::lock_guard guard(lock);
    std::string frames;
    for (auto at = held.begin(); at != held.end();) {
        if (at->first != number) {
            ++at;
            continue;
        }
        if (Tree* tree = find(at->second))
            frames += release(at->second, *tree);
        // erase() returns the next entry, so `at` must not be advanced as well.
        at = held.erase(at);
    }
    const auto now = Clock::now();
    for (std::size_t i = 0; i < trees.size(); ++i)
        if (trees[i].chopper == number) {
            // Saves the work done so far before the chopper is cleared: 0.5 and 3 more seconds
            // make 0.7. With the chopper at 0, choppingFrame() then sends this value without
            // adding the time twice.
            trees[i].progress =
                std::min(1.0f, trees[i].progress +
                                   std::chrono::duration<float>(now - trees[i].chopFrom).count() / 15.0f);
            trees[i].chopper = 0;
            encoded.reset();
            frames += choppingFrame(map.getTrees()[i].entity, trees[i], now);
        }
    return frames;
}

void GameWorld::letGoOfEverything() {
    std::lock_guard guard(lock);
    // The frames from release() are dropped: this only queues the logs' positions for the store.
    // The list is cleared after the loop, since erasing inside it would break the iteration.
    for (const auto& [number, entity] : held)
        if (Tree* tree = find(entity))
            release(entity, *tree);
    held.clear();
}

void GameWorld::keepLog(std::uint32_t entity, const Tree& tree) {
    keep({WorldStore::Change::What::LogMoved,
          entity,
          {},
          {entity, tree.trimmed, tree.stripped, tree.log.x, tree.log.y}});
}

// The caller holds the lock, so the order in `pending` is the order in which changes were
// accepted. Also drops the cached greeting.
void GameWorld::keep(const WorldStore::Change& change) {
    encoded.reset();
    pending.push_back(change);
    // One flush waiting on the loop is enough: three changes made before it runs are written by
    // that single call.
    if (flushPosted)
        return;
    flushPosted = true;
    // Changes that come while the store loop is busy go into the same
    // transaction, in the order they were accepted.
    asio::post(storeLoop, [this] { flush(); });
}

void GameWorld::flush() {
    std::vector<WorldStore::Change> batch;
    {
        std::lock_guard guard(lock);
        // Emptying the queue and clearing the flag under one lock means a change that arrives
        // later posts a flush of its own and is not left behind. The store is then written without
        // the lock, so players do not wait for it.
        batch.swap(pending);
        flushPosted = false;
    }
    try {
        store.apply(batch);
    } catch (const std::runtime_error& error) {
        // The others still see the changes; only their memory across restarts is lost.
        fail(error.what());
    }
}

std::vector<std::uint32_t> GameWorld::getFelled() const {
    std::lock_guard guard(lock);
    return felled;
}

std::size_t GameWorld::getFelledCount() const {
    std::lock_guard guard(lock);
    return felled.size();
}

std::size_t GameWorld::getRoadCount() const {
    std::lock_guard guard(lock);
    return roadCount;
}

std::shared_ptr<const std::string> GameWorld::greeting() const {
    std::lock_guard guard(lock);
    // Callers share the cached string. Resetting `encoded` later drops only this object's
    // reference, so a greeting still being sent stays intact.
    if (encoded != nullptr)
        return encoded;
    auto frames = std::make_shared<std::string>();
    // Fellings go first, so that a log frame further on concerns a tree the newcomer already knows
    // to be down.
    for (const std::uint32_t entity : felled)
        *frames += Protocol::entityMessage(entity, Protocol::felledTreeMessage);
    std::vector<W::RoadTile> tiles;
    for (unsigned x = 0; x < map.getWidth(); ++x)
        for (unsigned y = 0; y < map.getHeight(); ++y) {
            if (roads[x + static_cast<std::size_t>(y) * map.getWidth()] == 0)
                continue;
            tiles.push_back({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), true});
            // Full batches are sent as they fill. With a limit of 100, 250 roads would go out as
            // 100, 100 and a last 50 after the loop.
            if (tiles.size() == W::maxRoadsPerMessage) {
                *frames += frame(W::roads(tiles));
                tiles.clear();
            }
        }
    if (!tiles.empty())
        *frames += frame(W::roads(tiles));
    const auto now = Clock::now();
    for (std::size_t i = 0; i < trees.size(); ++i) {
        const Tree& tree = trees[i];
        const std::uint32_t entity = map.getTrees()[i].entity;
        // Only what differs from the plain state is sent. A felled tree's stripping travels in its
        // log frame instead.
        if (!tree.felled && tree.stripped)
            *frames += treeFrame(entity, tree);
        // A log nobody has touched needs no frame beyond its felling message.
        if (tree.felled && (tree.trimmed || tree.stripped || tree.moved || tree.dragger != 0))
            *frames += logFrame(entity, tree);
        if (!tree.felled && (tree.chopper != 0 || tree.progress > 0))
            *frames += choppingFrame(entity, tree, now);
    }
    encoded = std::move(frames);
    return encoded;
}

} // namespace LUM::Server
