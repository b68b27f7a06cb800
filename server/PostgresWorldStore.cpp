/*
 * Keeps the world's felled trees, roads, stripped trees and logs, and the names in use, in a
 * PostgreSQL database that several servers may write at once. Opening goes connect, migrate, take
 * and lock a server number, then read everything into the base class. Public calls that touch the
 * connection hold one mutex, and those that may throw go through `reconnect` before their SQL, so
 * a lost session gets its number and names back first. Statements pass through `run`, which turns
 * an unexpected status into an exception by way of `fail`. The destructor and the noexcept release
 * path call libpq directly instead, because they must not throw.
 */
#include "server/PostgresWorldStore.hpp"

#include "server/Secrets.hpp"

#include <charconv>
#include <libpq-fe.h>
#include <stdexcept>
#include <utility>
#include <vector>

namespace LUM::Server {

namespace {

// The first key of the session locks that hold the servers' numbers, so that
// they stay apart from any other program's locks in the same database.
constexpr const char* lockSpace = "1280659014";

// A server's number is alive while some session of this database holds its lock.
constexpr const char* serverAlive =
    "EXISTS (SELECT 1 FROM pg_locks WHERE locktype = 'advisory' AND granted AND objsubid = 2 "
    "AND classid = 1280659014 AND objid::bigint = names.server "
    "AND database = (SELECT oid FROM pg_database WHERE datname = current_database()))";

// std::to_chars writes the shortest text that reads back as the same float and ignores the locale,
// so 0.1f becomes "0.1" with a point everywhere. No float needs close to 32 characters, so the
// error code is not looked at.
std::string text(float value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return {buffer, end};
}

// The reverse of `text`, equally free of the locale. Text that is no number leaves the result at 0
// instead of throwing.
float toFloat(const char* value) {
    float result = 0;
    const std::string_view view(value);
    std::from_chars(view.data(), view.data() + view.size(), result);
    return result;
}

} // namespace

// Sole owner of one libpq result, cleared when it goes out of scope, also while an exception
// unwinds.
class PostgresWorldStore::Result final {
public:
    explicit Result(PGresult* owned) : result(owned) {}
    // The source is left with null, which PQclear accepts, so the result is cleared once.
    Result(Result&& other) noexcept : result(std::exchange(other.result, nullptr)) {}
    Result& operator=(Result&&) = delete;
    ~Result() { PQclear(result); }
    [[nodiscard]] const PGresult* get() const { return result; }
    [[nodiscard]] int rows() const { return PQntuples(result); }
    // The pointer belongs to the result and dies with it. An SQL NULL reads as an empty string,
    // which `migrate` relies on.
    [[nodiscard]] const char* at(int row, int column) const { return PQgetvalue(result, row, column); }
    // Goes through 64 bits because tree and player numbers reach 4294967295. An empty or
    // non-numeric field makes std::stoll throw.
    [[nodiscard]] std::int64_t number(int row, int column) const { return std::stoll(at(row, column)); }

private:
    PGresult* result;
};

std::string PostgresWorldStore::shown() const {
    return "World database '" + getPath() + "'";
}

// The scheme is matched in lower case only, and nothing after it is checked here.
bool PostgresWorldStore::names(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

// The base class gets the location without its password, since errors show that text; only
// `connection` keeps the full one for libpq.
PostgresWorldStore::PostgresWorldStore(const std::string& location)
    : WorldStore(withoutPassword(location)), connection(location) {
    try {
        // The order matters: `migrate` creates the server_numbers sequence that the next statement
        // draws from.
        connect();
        migrate();
        server = static_cast<std::uint32_t>(
            run("take a server number", "SELECT nextval('server_numbers')", {}, PGRES_TUPLES_OK)
                .number(0, 0));
        // The two-key form of the lock is what `serverAlive` looks for: pg_locks shows the keys as
        // classid and objid, with objsubid 2. Both keys are signed 32-bit integers, which is why
        // the sequence of server numbers ends at 2147483647.
        run("hold the server number", "SELECT pg_advisory_lock($1, $2)", {lockSpace, std::to_string(server)},
            PGRES_TUPLES_OK);
        ready = true;
        readAll();
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the connection is
        // closed here. Closing it also lets go of the number's lock.
        PQfinish(db);
        db = nullptr;
        throw;
    }
}

PostgresWorldStore::~PostgresWorldStore() {
    // The names go back with the session's lock; deleting them spares the
    // others a look at the locks.
    if (PQstatus(db) == CONNECTION_OK) {
        const std::string number = std::to_string(server);
        // Sent with PQexecParams and its outcome dropped, because an exception leaving a
        // destructor would end the program.
        const char* values[] = {number.c_str()};
        PQclear(
            PQexecParams(db, "DELETE FROM names WHERE server = $1", 1, nullptr, values, nullptr, nullptr, 0));
    }
    // Also frees a connection that failed, and ends the session along with its lock.
    PQfinish(db);
}

void PostgresWorldStore::connect() {
    // A database that does not answer must not hold a player's hello for
    // long; the operator's own connect_timeout, given in the URI, wins.
    const char* keywords[] = {"connect_timeout", "dbname", "fallback_application_name", nullptr};
    // libpq lets a later keyword override an earlier one, and the URI is expanded where dbname
    // stands. The 3 seconds come before it, so a connect_timeout in the URI replaces them.
    const char* values[] = {"3", connection.c_str(), "lumenfold-server", nullptr};
    db = PQconnectdbParams(keywords, values, 1);
    // libpq returns null only when it cannot allocate the connection object. Other failures give
    // an object with a bad status, whose message `fail` can read.
    if (db == nullptr)
        throw std::runtime_error(shown() + " cannot be reached: out of memory");
    if (PQstatus(db) != CONNECTION_OK)
        fail("cannot be reached");
    // CREATE TABLE IF NOT EXISTS sends a notice when the table is there already. The setting
    // belongs to the session, so `reconnect` has to repeat it.
    run("quiet the notices", "SET client_min_messages = warning", {}, PGRES_COMMAND_OK);
}

// Expects the mutex to be held. Returns at once while the session is whole, otherwise restores
// number and names or throws.
void PostgresWorldStore::reconnect() {
    if (PQstatus(db) == CONNECTION_OK && ready)
        return;
    // Stays false until every step below has succeeded. If one throws, the next call starts over,
    // even when the connection itself is fine by then.
    ready = false;
    // A connection that is up but not ready is kept. Its session may hold the lock already, and
    // PostgreSQL grants a session its own advisory lock again.
    if (PQstatus(db) != CONNECTION_OK) {
        PQreset(db);
        if (PQstatus(db) != CONNECTION_OK)
            fail("cannot be reached");
    }
    run("quiet the notices", "SET client_min_messages = warning", {}, PGRES_COMMAND_OK);
    // The old session's lock ended with it; nobody else takes this number.
    const Result locked = run("hold the server number again", "SELECT pg_try_advisory_lock($1, $2)",
                              {lockSpace, std::to_string(server)}, PGRES_TUPLES_OK);
    // PostgreSQL writes booleans as "t" and "f" in text results. The lock is tried, not waited
    // for, so a number held elsewhere gives an error and does not block the caller.
    if (std::string_view(locked.at(0, 0)) != "t")
        throw std::runtime_error(shown() + ": server number " + std::to_string(server) +
                                 " is held by another session");
    // A conflict is no error here: the row may have outlived the lost session, or another server
    // may have taken the name meanwhile. The player number stays the one given at first.
    for (const auto& [name, player] : held)
        run("claim the name '" + name + "' again",
            "INSERT INTO names (name, player, server) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING",
            {name, std::to_string(player), std::to_string(server)}, PGRES_COMMAND_OK);
    ready = true;
    // Comes after the number is locked again; names waiting here were erased from `held`, so the
    // loop above did not claim them on their own account.
    releasePending();
}

void PostgresWorldStore::migrate() {
    // Servers that start together create the tables one at a time.
    run("begin", "BEGIN", {}, PGRES_COMMAND_OK);
    try {
        // The second key is 0, while server numbers start at 1, so this lock never collides with a
        // server's own. It ends with the transaction, on commit and rollback alike.
        run("wait for other servers", "SELECT pg_advisory_xact_lock($1, 0)", {lockSpace}, PGRES_TUPLES_OK);
        run("create the schema table",
            "CREATE TABLE IF NOT EXISTS lumenfold_schema (version integer NOT NULL)", {}, PGRES_COMMAND_OK);
        const Result version =
            run("read the schema version", "SELECT max(version) FROM lumenfold_schema", {}, PGRES_TUPLES_OK);
        // max() over an empty table still returns one row, holding NULL. That reads as an empty
        // string and counts as version 0, so a new database goes through the step below.
        const std::string_view value = version.at(0, 0);
        const int current = value.empty() ? 0 : std::stoi(std::string(value));
        if (current > schemaVersion)
            throw std::runtime_error(shown() + " was written by a newer server (schema " +
                                     std::to_string(current) + "; this server knows up to " +
                                     std::to_string(schemaVersion) + ")");
        if (current < 1) {
            // PostgreSQL rolls back table creation like any other write, so a failure halfway
            // leaves none of these behind. Trees use bigint because integer ends at 2147483647,
            // below the largest u32, and roads use integer because smallint ends at 32767. The
            // version row is deleted before it is inserted, so the table holds one row.
            for (const char* sql : {
                     "CREATE TABLE felled_trees (entity bigint PRIMARY KEY CHECK (entity BETWEEN 1 AND "
                     "4294967295), server bigint NOT NULL, position bigint GENERATED ALWAYS AS IDENTITY)",
                     "CREATE TABLE roads (x integer NOT NULL CHECK (x BETWEEN 0 AND 65535), y integer NOT "
                     "NULL "
                     "CHECK (y BETWEEN 0 AND 65535), PRIMARY KEY (x, y))",
                     "CREATE TABLE stripped_trees (entity bigint PRIMARY KEY CHECK (entity BETWEEN 1 AND "
                     "4294967295))",
                     "CREATE TABLE logs (entity bigint PRIMARY KEY CHECK (entity BETWEEN 1 AND 4294967295), "
                     "trimmed boolean NOT NULL, stripped boolean NOT NULL, x real NOT NULL, y real NOT NULL)",
                     // Player numbers travel as u32 and are never given twice.
                     "CREATE SEQUENCE player_numbers MINVALUE 1 MAXVALUE 4294967295 NO CYCLE",
                     "CREATE SEQUENCE server_numbers MINVALUE 1 MAXVALUE 2147483647 NO CYCLE",
                     "CREATE TABLE names (name text PRIMARY KEY, player bigint NOT NULL UNIQUE, "
                     "server bigint NOT NULL)",
                     "DELETE FROM lumenfold_schema",
                     "INSERT INTO lumenfold_schema (version) VALUES (1)",
                 })
                run("create the tables", sql, {}, PGRES_COMMAND_OK);
        }
        run("commit", "COMMIT", {}, PGRES_COMMAND_OK);
    } catch (...) {
        // The outcome is ignored so that the first error is the one rethrown.
        PQclear(PQexec(db, "ROLLBACK"));
        throw;
    }
}

// Meant to run once, from the constructor: roads, stripped trees and logs are appended, so a
// second call would double them.
void PostgresWorldStore::readAll() {
    // The identity column `position` brings the trees back in the order their rows were numbered,
    // not by entity.
    const Result trees = run("read the felled trees", "SELECT entity FROM felled_trees ORDER BY position", {},
                             PGRES_TUPLES_OK);
    for (int row = 0; row < trees.rows(); ++row)
        remember(static_cast<std::uint32_t>(trees.number(row, 0)));
    const Result road = run("read the roads", "SELECT x, y FROM roads ORDER BY x, y", {}, PGRES_TUPLES_OK);
    for (int row = 0; row < road.rows(); ++row)
        roads.push_back({static_cast<std::uint16_t>(road.number(row, 0)),
                         static_cast<std::uint16_t>(road.number(row, 1))});
    const Result tree = run("read the stripped trees", "SELECT entity FROM stripped_trees ORDER BY entity",
                            {}, PGRES_TUPLES_OK);
    for (int row = 0; row < tree.rows(); ++row)
        stripped.push_back(static_cast<std::uint32_t>(tree.number(row, 0)));
    const Result log =
        run("read the logs", "SELECT entity, trimmed, stripped, x, y FROM logs ORDER BY entity", {},
            PGRES_TUPLES_OK);
    // The values follow the order of the selected columns: entity, trimmed, stripped, x, y.
    for (int row = 0; row < log.rows(); ++row)
        logs.push_back({static_cast<std::uint32_t>(log.number(row, 0)),
                        std::string_view(log.at(row, 1)) == "t", std::string_view(log.at(row, 2)) == "t",
                        toFloat(log.at(row, 3)), toFloat(log.at(row, 4))});
}

bool PostgresWorldStore::claimFelling(std::uint32_t entity) {
    std::lock_guard guard(lock);
    // A tree already known as felled is answered without the database, so this works while the
    // connection is down.
    if (isFelled(entity))
        return false;
    reconnect();
    // The row names the server that won; a server asking again for its own
    // felling (it never heard the first answer) hears that it won.
    const Result won =
        run("record felled tree " + std::to_string(entity),
            "INSERT INTO felled_trees (entity, server) VALUES ($1, $2) ON CONFLICT (entity) DO "
            "UPDATE SET server = felled_trees.server WHERE felled_trees.server = $2 RETURNING entity",
            {std::to_string(entity), std::to_string(server)}, PGRES_TUPLES_OK);
    // Win or lose, the tree now has a row, so later calls for it stop at the check above.
    remember(entity);
    // RETURNING gives a row only for an insert or an update that passed its WHERE. If server 5
    // holds tree 12 and server 3 asks, the insert conflicts, 5 = 3 is false, no row comes back and
    // the answer is false.
    return won.rows() == 1;
}

void PostgresWorldStore::apply(std::span<const Change> changes) {
    std::lock_guard guard(lock);
    if (changes.empty())
        return;
    reconnect();
    // No BEGIN surrounds the loop, so each statement commits by itself. If the third of five
    // changes throws, the first two stay stored and the last two are not tried.
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const Change& change = changes[i];
        const std::string entity = std::to_string(change.entity);
        switch (change.what) {
        case Change::What::Felled:
            run("record felled tree " + entity,
                "INSERT INTO felled_trees (entity, server) VALUES ($1, $2) ON CONFLICT (entity) DO NOTHING",
                {entity, std::to_string(server)}, PGRES_COMMAND_OK);
            break;
        case Change::What::RoadLaid:
        case Change::What::RoadRemoved: {
            const std::string x = std::to_string(change.road.x), y = std::to_string(change.road.y);
            // Laying a road that exists and removing one that does not both succeed without
            // effect, so a change may be sent twice.
            run("record the road at " + x + ", " + y,
                change.what == Change::What::RoadLaid
                    ? "INSERT INTO roads (x, y) VALUES ($1, $2) ON CONFLICT DO NOTHING"
                    : "DELETE FROM roads WHERE x = $1 AND y = $2",
                {x, y}, PGRES_COMMAND_OK);
            break;
        }
        case Change::What::Stripped:
            run("record stripped tree " + entity,
                "INSERT INTO stripped_trees (entity) VALUES ($1) ON CONFLICT DO NOTHING", {entity},
                PGRES_COMMAND_OK);
            break;
        case Change::What::LogMoved:
            // The key is the entity inside `log`, not the change's own. The upsert keeps one row
            // per log, and the latest state overwrites the earlier one.
            run("record the log of tree " + std::to_string(change.log.entity),
                "INSERT INTO logs (entity, trimmed, stripped, x, y) VALUES ($1, $2, $3, $4, $5) ON CONFLICT "
                "(entity) DO UPDATE SET trimmed = EXCLUDED.trimmed, stripped = EXCLUDED.stripped, x = "
                "EXCLUDED.x, y = EXCLUDED.y",
                {std::to_string(change.log.entity), change.log.trimmed ? "true" : "false",
                 change.log.stripped ? "true" : "false", text(change.log.x), text(change.log.y)},
                PGRES_COMMAND_OK);
            break;
        }
        // Runs after the statement has succeeded, one change at a time, so memory does not run
        // ahead of the database when a later change throws.
        rememberFelled(changes.subspan(i, 1));
    }
}

std::optional<std::uint32_t> PostgresWorldStore::claimName(const std::string& key) {
    std::lock_guard guard(lock);
    // A name in use on this server is refused at once. Without this check the DELETE below would
    // remove the living player's row, because it matches this server's number.
    if (held.contains(key))
        return std::nullopt;
    reconnect();
    const std::string number = std::to_string(server);
    // Freeing and claiming share a transaction, so a failed claim also undoes the delete.
    run("begin", "BEGIN", {}, PGRES_COMMAND_OK);
    try {
        // A row of this server's that it does not hold is one whose answer
        // it never heard; a row of a server that is gone is a ghost's.
        run("free the name '" + key + "'",
            (std::string("DELETE FROM names WHERE name = $1 AND (server = $2 OR NOT ") + serverAlive + ")")
                .c_str(),
            {key, number}, PGRES_COMMAND_OK);
        // With a conflict no row comes back, meaning a running server has the name. The sequence
        // does not step back on conflict or rollback, so player numbers can have gaps.
        const Result claimed =
            run("claim the name '" + key + "'",
                "INSERT INTO names (name, player, server) VALUES ($1, nextval('player_numbers'), "
                "$2) ON CONFLICT (name) DO NOTHING RETURNING player",
                {key, number}, PGRES_TUPLES_OK);
        run("commit", "COMMIT", {}, PGRES_COMMAND_OK);
        if (claimed.rows() == 0)
            return std::nullopt;
        const auto player = static_cast<std::uint32_t>(claimed.number(0, 0));
        // Entered only after the commit. If the commit's answer is lost, the row may exist without
        // an entry here, and the next claim frees it by its server number.
        held.emplace(key, player);
        return player;
    } catch (...) {
        // When the connection is gone, the database drops the open transaction by itself.
        if (PQstatus(db) == CONNECTION_OK)
            PQclear(PQexec(db, "ROLLBACK"));
        throw;
    }
}

void PostgresWorldStore::releaseName(const std::string& key) noexcept {
    std::lock_guard guard(lock);
    // Releasing a name this server does not hold does nothing, and a second release is ignored the
    // same way.
    if (held.erase(key) == 0)
        return;
    try {
        unreleased.push_back(key);
    } catch (...) {
        return; // the name goes back with this server's session at the latest
    }
    // Does not connect again here, which could block or throw. The name stays queued until
    // `reconnect` or `maintain` gets to it.
    if (PQstatus(db) == CONNECTION_OK && ready)
        releasePending();
}

// Expects the mutex to be held. Works from the back of the queue and removes a name only once its
// delete succeeded, so the rest wait for the next try.
void PostgresWorldStore::releasePending() noexcept {
    while (!unreleased.empty()) {
        const std::string number = std::to_string(server);
        const char* values[] = {unreleased.back().c_str(), number.c_str()};
        PGresult* result = PQexecParams(db, "DELETE FROM names WHERE name = $1 AND server = $2", 2, nullptr,
                                        values, nullptr, nullptr, 0);
        // A delete that matches no row succeeds too, so a name whose row is already gone also
        // leaves the queue. The server number in the condition keeps another server's row
        // untouched.
        const bool done = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        if (!done)
            return;
        unreleased.pop_back();
    }
}

void PostgresWorldStore::maintain() {
    std::lock_guard guard(lock);
    reconnect();
    // A database that went away is noticed here, not by the next change.
    run("reach the database", "SELECT 1", {}, PGRES_TUPLES_OK);
    // `reconnect` returns early on a healthy session, so names whose delete failed earlier are
    // tried again here.
    releasePending();
}

PostgresWorldStore::Result PostgresWorldStore::run(const std::string& what, const char* sql,
                                                   std::initializer_list<std::string> params, int expected) {
    // These pointers refer to the strings in `params`, which live until the caller's full
    // expression ends, well past the synchronous call below.
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const std::string& param : params)
        values.push_back(param.c_str());
    Result result(
        PQexecParams(db, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
    // A query that finds no rows still ends with PGRES_TUPLES_OK, so callers that care check
    // rows() themselves. When `fail` throws, `result` is cleared on the way out.
    if (PQresultStatus(result.get()) != expected)
        fail("could not " + what);
    return result;
}

void PostgresWorldStore::fail(const std::string& what) const {
    // libpq keeps the text of the latest failure on the connection, so this must run before
    // another statement is sent.
    std::string message = db != nullptr ? PQerrorMessage(db) : "";
    // One line for the log: libpq breaks its hints onto lines of their own.
    for (char& c : message)
        if (c == '\n' || c == '\t')
            c = ' ';
    // libpq ends its messages with a newline, which the loop above turned into a space.
    while (!message.empty() && message.back() == ' ')
        message.pop_back();
    // libpq's own text names the host and port, never the password; the
    // mask is there for a message that repeats what the operator wrote.
    throw std::runtime_error(shown() + " " + what + (message.empty() ? "" : ": " + withoutPassword(message)));
}

} // namespace LUM::Server
