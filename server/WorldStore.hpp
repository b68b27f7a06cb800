// The world's lasting state, kept in one SQLite file: which trees have been
// felled, in the order they fell, the roads, the stripped trees and the logs.
// Opening checks the file and holds it for this server alone, and brings a
// file of an older server forward (never back: a file a newer server wrote is
// refused). Every change is committed before the call returns, so the file
// stays whole whenever the process stops.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace LUM::Server {

class WorldStore final {
public:
    // The schema this server writes; files of lower versions are brought up to it.
    static constexpr int schemaVersion = 2;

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

    // Opens or creates the world file. Throws std::runtime_error naming the
    // file when it cannot be opened, is not a world file, is damaged, is
    // read-only, or is held by another server.
    explicit WorldStore(const std::string& path);
    ~WorldStore();
    WorldStore(const WorldStore&) = delete;
    WorldStore& operator=(const WorldStore&) = delete;

    // Records a felled tree. Returns false when it was already felled. A write
    // that fails throws std::runtime_error naming the file; the tree still
    // counts as felled for the rest of this run.
    bool fellTree(std::uint32_t entity);
    // Records the changes in one transaction, in their order. A write that
    // fails throws std::runtime_error naming the file, and keeps none of them.
    void apply(std::span<const Change> changes);

    [[nodiscard]] bool isFelled(std::uint32_t entity) const { return known.contains(entity); }
    [[nodiscard]] const std::vector<std::uint32_t>& getFelledTrees() const { return felled; }
    [[nodiscard]] const std::string& getPath() const { return path; }
    // What the file held when it was opened.
    [[nodiscard]] const std::vector<Road>& getRoads() const { return roads; }
    [[nodiscard]] const std::vector<std::uint32_t>& getStrippedTrees() const { return stripped; }
    [[nodiscard]] const std::vector<Log>& getLogs() const { return logs; }

private:
    [[noreturn]] void fail(const std::string& what) const;
    void exec(const char* sql);
    void migrate();
    void readAll();
    [[nodiscard]] sqlite3_stmt* prepare(const char* sql);
    void run(sqlite3_stmt* statement, const std::string& what);

    std::string path;
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* layRoad = nullptr;
    sqlite3_stmt* removeRoad = nullptr;
    sqlite3_stmt* stripTree = nullptr;
    sqlite3_stmt* saveLog = nullptr;
    std::vector<std::uint32_t> felled;
    std::unordered_set<std::uint32_t> known;
    std::vector<Road> roads;
    std::vector<std::uint32_t> stripped;
    std::vector<Log> logs;
};

} // namespace LUM::Server
