// The world kept in PostgreSQL, for any number of servers that serve it
// together. Opening creates the tables or brings them forward (a schema that
// a newer server wrote is refused), and gives this server a number no other
// running server has. Each change is its own transaction, and what two
// servers claim at once is settled by the database: a felling or a name goes
// to the server whose row went in first.
//
// A server holds its number through a session lock in the database, which
// the database lets go of when the server's connection ends, however it ends
// (SIGKILL included). A name whose server no longer holds its number is free
// again, so a dead server's players leave no name behind.
//
// One connection, used by one call at a time (any thread may call). When the
// connection is lost, the call that finds out throws, and the next call, or
// `maintain`, connects again and takes the server's number and its names
// back. A name another server claimed while this one was away (possible only
// while this server's session was gone, as in a database restart) is then
// held twice, until one of the players leaves.
#pragma once

#include "server/WorldStore.hpp"

#include <mutex>
#include <string_view>
#include <unordered_map>

struct pg_conn;
struct pg_result;

namespace LUM::Server {

class PostgresWorldStore final : public WorldStore {
public:
    // The schema this server writes; lower versions are brought up to it.
    static constexpr int schemaVersion = 1;

    // Whether `location` is a PostgreSQL URI (`postgresql://` or `postgres://`).
    [[nodiscard]] static bool names(std::string_view location);

    // Connects and reads the world. Throws std::runtime_error naming the
    // database (with its password masked) when it cannot be reached, refuses
    // the login, or holds a newer server's schema.
    explicit PostgresWorldStore(const std::string& connection);
    ~PostgresWorldStore() override;

    // True also when this server claimed it before without hearing the
    // answer (a connection lost at the commit): asking again is safe.
    bool claimFelling(std::uint32_t entity) override;
    // One transaction per change, in order: a write that fails throws, and the
    // changes before it are kept.
    void apply(std::span<const Change> changes) override;
    std::optional<std::uint32_t> claimName(const std::string& key) override;
    void releaseName(const std::string& key) noexcept override;
    void maintain() override;
    [[nodiscard]] std::uint32_t getServerNumber() const override { return server; }

private:
    class Result;
    void connect();
    void reconnect();
    void migrate();
    void readAll();
    void releasePending() noexcept;
    // Runs one statement with text parameters; throws naming `what` unless it
    // ends with `expected` (PGRES_COMMAND_OK or PGRES_TUPLES_OK).
    Result run(const std::string& what, const char* sql, std::initializer_list<std::string> params,
               int expected);
    [[noreturn]] void fail(const std::string& what) const;
    // How errors name the database.
    [[nodiscard]] std::string shown() const;

    std::string connection;
    pg_conn* db = nullptr;
    std::mutex lock;
    std::uint32_t server = 0;
    // Connected, with the server's number and names taken (again).
    bool ready = false;
    // Names this server holds with their players' numbers, and those it gave
    // back while the database was away.
    std::unordered_map<std::string, std::uint32_t> held;
    std::vector<std::string> unreleased;
};

} // namespace LUM::Server
