// The world's lasting state, kept in one SQLite file: which trees have been
// felled, in the order they fell. Opening checks the file and holds it for
// this server alone; every change is committed before the call returns, so
// the file stays whole whenever the process stops.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace LUM::Server {

class WorldStore final {
public:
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

    [[nodiscard]] bool isFelled(std::uint32_t entity) const { return known.contains(entity); }
    [[nodiscard]] const std::vector<std::uint32_t>& getFelledTrees() const { return felled; }
    [[nodiscard]] const std::string& getPath() const { return path; }

private:
    [[noreturn]] void fail(const std::string& what) const;
    void exec(const char* sql);

    std::string path;
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    std::vector<std::uint32_t> felled;
    std::unordered_set<std::uint32_t> known;
};

} // namespace LUM::Server
