// The world kept in one SQLite file, for a server that plays alone. Opening
// checks the file and holds it for this server alone, and brings a file of an
// older server forward (never back: a file a newer server wrote is refused).
// Every change is committed before the call returns, so the file stays whole
// whenever the process stops. Since no other server can open the file, names
// are held in this process only, and this server is number 1.
#pragma once

#include "server/WorldStore.hpp"

#include <mutex>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace LUM::Server {

class SqliteWorldStore final : public WorldStore {
public:
    // The schema this server writes; files of lower versions are brought up to it.
    static constexpr int schemaVersion = 2;

    // Opens or creates the world file. Throws std::runtime_error naming the
    // file when it cannot be opened, is not a world file, is damaged, is
    // read-only, or is held by another server.
    explicit SqliteWorldStore(const std::string& path);
    ~SqliteWorldStore() override;

    // A write that fails throws std::runtime_error naming the file; the tree
    // still counts as felled for the rest of this run.
    bool claimFelling(std::uint32_t entity) override;
    // One transaction for the whole batch: a write that fails keeps none of it.
    void apply(std::span<const Change> changes) override;
    std::optional<std::uint32_t> claimName(const std::string& key) override;
    void releaseName(const std::string& key) noexcept override;
    [[nodiscard]] std::uint32_t getServerNumber() const override { return 1; }

private:
    [[noreturn]] void fail(const std::string& what) const;
    void exec(const char* sql);
    void migrate();
    void readAll();
    [[nodiscard]] sqlite3_stmt* prepare(const char* sql);
    void run(sqlite3_stmt* statement, const std::string& what);

    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* layRoad = nullptr;
    sqlite3_stmt* removeRoad = nullptr;
    sqlite3_stmt* stripTree = nullptr;
    sqlite3_stmt* saveLog = nullptr;
    std::mutex namesLock;
    std::unordered_map<std::string, std::uint32_t> names;
    std::uint32_t lastPlayer = 0;
};

} // namespace LUM::Server
