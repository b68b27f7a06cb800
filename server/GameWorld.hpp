// The world as the server keeps it: the map and its trees, and the lasting
// changes players made to it (felled trees, roads, stripped branches, logs
// trimmed, tied and left at rest), with the trees being chopped. It checks
// every change against the map and the player's own record, and answers
// with what to relay to the others when it holds, or with what sets the
// sender's client right when it does not. The world file follows every
// accepted change, written on the store loop in the order they were accepted.
// Safe to call from any thread.
#pragma once

#include "engine/Vector3.hpp"
#include "network/WorldMessages.hpp"
#include "server/PlayerRecord.hpp"
#include "server/ServerMap.hpp"
#include "server/WorldStore.hpp"

#include <asio/io_context.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace LUM::Server {

// The rules a change must keep, beyond the map.
struct WorldRules final {
    // 15 s of chopping, less what the network can take off the time
    // between the first move in reach and the felling arriving.
    std::chrono::milliseconds chopTime{13'000};
    // The client ties a log within 180 units; its position reaches the
    // server up to a move late.
    float ropeReach = 230.0f;
    // A client's view is 1,600 x 1,200 units around its player, and its
    // camera sits a little above the player: what a player can click lies
    // within these of the player's position.
    float viewHalfWidth = 1100.0f;
    float viewHalfHeight = 900.0f;
    // Off: every change a client sends is taken as it is (for measuring
    // what the checks cost; no operator should want it).
    bool checks = true;
    // The store is shared with other servers: a felling counts once the
    // store has settled it, and a store that cannot be reached refuses it.
    bool claimFellings = false;
};

class GameWorld final {
public:
    using Clock = PlayerRecord::Clock;

    // Where every character starts.
    static constexpr Vesk::Math::Vector3 startPosition{11520.0f, 11520.0f, 0.0f};

    using Rules = WorldRules;

    // What became of a change.
    struct Outcome final {
        enum class Verdict { Accepted, Unchanged, Refused };
        Verdict verdict = Verdict::Unchanged;
        // Accepted: the frames that tell the others.
        std::string relay;
        // Refused: the frames that set the sender's client right, and why.
        std::string correction;
        const char* cause = "";
    };

    // `map` and `store` must outlive the world, and `storeLoop` must run until
    // the world file has every change; `fail` hears what a write could not keep.
    GameWorld(const ServerMap& map, WorldStore& store, asio::io_context& storeLoop,
              std::function<void(const std::string&)> fail, Rules rules = Rules());

    [[nodiscard]] const ServerMap& getMap() const { return map; }
    [[nodiscard]] const Rules& getRules() const { return rules; }

    // A felling (`#REKT`) by player `number` whose record is `record`.
    Outcome fell(std::uint32_t tree, PlayerRecord& record, Clock::time_point now);
    Outcome road(const Network::WorldMessages::RoadTile& tile, PlayerRecord& record);
    Outcome chop(const Network::WorldMessages::Chop& chop, std::uint32_t number, PlayerRecord& record,
                 Clock::time_point now);
    Outcome strip(std::uint32_t tree, PlayerRecord& record);
    Outcome trim(std::uint32_t tree, PlayerRecord& record);
    Outcome tie(std::uint32_t tree, std::uint32_t number, PlayerRecord& record);
    Outcome untie(std::uint32_t tree, std::uint32_t number);
    // The player's believed position changed: a log on its rope is pulled after it.
    void moved(std::uint32_t number, const Vesk::Math::Vector3& position);
    // The player left: it lets go of its log where it lies and stops
    // chopping. Returns the frames that tell the others.
    std::string left(std::uint32_t number);
    // Every log still on a rope comes to rest where it is, in the world file too.
    void letGoOfEverything();
    // Takes what another server of the same world accepted and told its
    // players, as those frames: the other server keeps it in the store.
    void adopt(std::string_view frames);

    // The server's state of a road tile, and of a tree and its log, as
    // frames that set a client right.
    [[nodiscard]] std::string roadFrame(std::uint16_t x, std::uint16_t y) const;
    [[nodiscard]] std::string stateFrames(std::uint32_t tree) const;

    // The felled trees in the order they fell.
    [[nodiscard]] std::vector<std::uint32_t> getFelled() const;
    [[nodiscard]] std::size_t getFelledCount() const;
    [[nodiscard]] std::size_t getRoadCount() const;
    // The frames that tell a joining player the whole lasting world, encoded
    // once for every joiner until the world next changes.
    [[nodiscard]] std::shared_ptr<const std::string> greeting() const;
    [[nodiscard]] const std::string& getStorePath() const { return store.getPath(); }

private:
    struct Tree final {
        bool felled = false;
        bool stripped = false;
        // The log the fall left.
        bool trimmed = false;
        bool moved = false;
        std::uint32_t dragger = 0;
        Vesk::Math::Vector3 log;
        // Chopping as others see it.
        std::uint32_t chopper = 0;
        float progress = 0;
        Clock::time_point chopFrom{};
    };

    // With `lock` held.
    [[nodiscard]] Tree* find(std::uint32_t entity);
    [[nodiscard]] const Tree* find(std::uint32_t entity) const;
    [[nodiscard]] std::string treeFrame(std::uint32_t entity, const Tree& tree) const;
    [[nodiscard]] std::string logFrame(std::uint32_t entity, const Tree& tree) const;
    [[nodiscard]] std::string choppingFrame(std::uint32_t entity, const Tree& tree,
                                            Clock::time_point now) const;
    [[nodiscard]] bool inView(const Vesk::Math::Vector3& from, float x, float y) const;
    void keep(const WorldStore::Change& change);
    void keepLog(std::uint32_t entity, const Tree& tree);
    std::string release(std::uint32_t entity, Tree& tree);
    void adoptFrame(Network::Packet& packet);
    void markFelled(std::uint32_t entity, Tree& tree);
    void flush();

    const ServerMap& map;
    WorldStore& store;
    asio::io_context& storeLoop;
    std::function<void(const std::string&)> fail;
    Rules rules;

    mutable std::mutex lock;
    // By the map's tree index.
    std::vector<Tree> trees;
    std::vector<std::uint32_t> felled;
    // One byte a tile: 1 where road lies.
    std::vector<std::uint8_t> roads;
    std::size_t roadCount = 0;
    // The logs on a rope, by dragger.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> held;
    // Changes not yet in the world file, and whether a write is on its way.
    std::vector<WorldStore::Change> pending;
    bool flushPosted = false;
    // The last greeting encoded; null once the world has changed since.
    mutable std::shared_ptr<const std::string> encoded;
};

} // namespace LUM::Server
