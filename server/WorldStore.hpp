// Where the world's lasting state lives: which trees have been felled, in the
// order they fell, the roads, the stripped trees and the logs, and the names
// that players hold. The game talks only to this interface; `open` picks the
// store that a location names: a PostgreSQL URI (`postgresql://...`) for a
// world that several servers share, anything else a SQLite world file that
// one server holds alone. A store that several servers share settles what
// they claim at the same time: a tree falls once, a name is held once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace LUM::Server {

class WorldStore {
public:
    struct Road final {
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        bool operator==(const Road&) const = default;
    };
    struct Log final {
        std::uint32_t entity = 0; // the tree that fell
        bool trimmed = false;
        bool stripped = false;
        float x = 0;
        float y = 0;
        bool operator==(const Log&) const = default;
    };
    // One change, of the kind that `what` names.
    struct Change final {
        enum class What : std::uint8_t { Felled, RoadLaid, RoadRemoved, Stripped, LogMoved };
        What what = What::Felled;
        std::uint32_t entity = 0;
        Road road;
        Log log;
    };

    // Opens the store `location` names. Throws std::runtime_error naming the
    // location (never its password) when it cannot be used.
    [[nodiscard]] static std::unique_ptr<WorldStore> open(const std::string& location);

    virtual ~WorldStore() = default;
    WorldStore(const WorldStore&) = delete;
    WorldStore& operator=(const WorldStore&) = delete;

    // Claims the felling of a tree and records it. Returns true when this
    // server felled it, false when it was already felled (here, or by another
    // server of the same world: then the other's felling is the one that
    // counts). Throws std::runtime_error when the store cannot be reached or
    // written; the felling is then not this server's to announce.
    virtual bool claimFelling(std::uint32_t entity) = 0;
    // Records the changes in their order. A write that fails throws
    // std::runtime_error naming the store; each implementation says what of
    // the batch it keeps then.
    virtual void apply(std::span<const Change> changes) = 0;

    // Claims a player's name (as the server compares names: `key` is already
    // folded) for this server. Returns the player's number, unique in the
    // world and never given twice, or nothing when the name is held already.
    // Throws std::runtime_error when the store cannot be reached.
    virtual std::optional<std::uint32_t> claimName(const std::string& key) = 0;
    // Gives a name back. Never throws: a store that cannot be reached gives
    // the name back once it can.
    virtual void releaseName(const std::string& key) noexcept = 0;
    // Call every second or so from the thread that writes: a store that lost
    // its connection makes a new one, and finishes what it could not do then.
    virtual void maintain() {}

    // This server's number among those that share the world: unique among
    // them while it runs, and the same for the whole run.
    [[nodiscard]] virtual std::uint32_t getServerNumber() const = 0;
    // Where the world lives, fit to print: a password is never part of it.
    [[nodiscard]] const std::string& getPath() const { return path; }

    // What the store held when it was opened, and the trees felled since by
    // this server.
    [[nodiscard]] bool isFelled(std::uint32_t entity) const { return known.contains(entity); }
    [[nodiscard]] const std::vector<std::uint32_t>& getFelledTrees() const { return felled; }
    [[nodiscard]] const std::vector<Road>& getRoads() const { return roads; }
    [[nodiscard]] const std::vector<std::uint32_t>& getStrippedTrees() const { return stripped; }
    [[nodiscard]] const std::vector<Log>& getLogs() const { return logs; }

protected:
    explicit WorldStore(std::string shownPath) : path(std::move(shownPath)) {}
    // Counts a tree as felled; returns false when it already was.
    bool remember(std::uint32_t entity) {
        if (!known.insert(entity).second)
            return false;
        felled.push_back(entity);
        return true;
    }
    void rememberFelled(std::span<const Change> changes) {
        for (const Change& change : changes)
            if (change.what == Change::What::Felled)
                remember(change.entity);
    }

    std::vector<Road> roads;
    std::vector<std::uint32_t> stripped;
    std::vector<Log> logs;

private:
    std::string path;
    std::vector<std::uint32_t> felled;
    std::unordered_set<std::uint32_t> known;
};

} // namespace LUM::Server
