/*
 * Keeps the changes made to a world in an SQLite file and reads them back into memory on opening.
 * The constructor locks and checks the file, brings its tables up to `schemaVersion`, loads the
 * rows and prepares the statements, in that order, since the later steps need the tables. From
 * then on apply() writes a batch in one transaction and claimFelling() a single tree. Player names
 * stand apart: they live in memory only, under `namesLock`.
 */
#include "server/SqliteWorldStore.hpp"

#include <sqlite3.h>
#include <stdexcept>

namespace LUM::Server {

namespace {

// Finalizes its statement on every way out of a scope, exceptions included. A copy would finalize
// the same statement twice.
struct Statement final {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

} // namespace

SqliteWorldStore::SqliteWorldStore(const std::string& worldPath) : WorldStore(worldPath) {
    const std::string& path = getPath();
    const int opened =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) {
        // A failed open may still return a handle, which must be closed; the message is copied
        // first because closing frees it.
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(opened);
        sqlite3_close(db);
        db = nullptr;
        throw std::runtime_error("World file '" + getPath() + "' cannot be opened: " + message);
    }
    try {
        // SQLite falls back to read-only access when the file cannot be written, so a successful
        // open does not prove that changes can be saved.
        if (sqlite3_db_readonly(db, "main") == 1)
            throw std::runtime_error("World file '" + getPath() + "' is read-only");
        // Two servers on one file would each announce a different world.
        exec("PRAGMA locking_mode = EXCLUSIVE");
        exec("BEGIN EXCLUSIVE");
        exec("COMMIT");
        {
            Statement check;
            if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check.stmt, nullptr) != SQLITE_OK)
                fail("is not a world file");
            // A sound file gives the single row `ok`; otherwise the first row describes a problem,
            // so one step settles it.
            const int step = sqlite3_step(check.stmt);
            const auto* text = step == SQLITE_ROW ? sqlite3_column_text(check.stmt, 0) : nullptr;
            if (step != SQLITE_ROW || text == nullptr ||
                std::string(reinterpret_cast<const char*>(text)) != "ok")
                fail("is damaged");
        }
        migrate();
        readAll();
        // OR IGNORE lets a repeat finish as SQLITE_DONE without a new row, and passes over a row
        // that breaks a CHECK, such as entity 0, in the same way. OR REPLACE in `saveLog` keeps
        // the latest row for each tree, and there a broken CHECK is an error.
        insert = prepare("INSERT OR IGNORE INTO felled_trees (entity) VALUES (?1)");
        layRoad = prepare("INSERT OR IGNORE INTO roads (x, y) VALUES (?1, ?2)");
        removeRoad = prepare("DELETE FROM roads WHERE x = ?1 AND y = ?2");
        stripTree = prepare("INSERT OR IGNORE INTO stripped_trees (entity) VALUES (?1)");
        saveLog = prepare(
            "INSERT OR REPLACE INTO logs (entity, trimmed, stripped, x, y) VALUES (?1, ?2, ?3, ?4, ?5)");
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the handles are released
        // here. Statements go first, as sqlite3_close() refuses while one remains.
        for (sqlite3_stmt* statement : {insert, layRoad, removeRoad, stripTree, saveLog})
            sqlite3_finalize(statement);
        sqlite3_close(db);
        db = nullptr;
        throw;
    }
}

SqliteWorldStore::~SqliteWorldStore() {
    for (sqlite3_stmt* statement : {insert, layRoad, removeRoad, stripTree, saveLog})
        sqlite3_finalize(statement);
    sqlite3_close(db);
}

// Takes a file from any older version to `schemaVersion` in one go: a version never set reads as
// 0, and IF NOT EXISTS passes over tables already there. If a step throws, the constructor closes
// the database, which rolls the open transaction back.
void SqliteWorldStore::migrate() {
    int version = 0;
    {
        Statement check;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &check.stmt, nullptr) != SQLITE_OK ||
            sqlite3_step(check.stmt) != SQLITE_ROW)
            fail("is not a world file");
        version = sqlite3_column_int(check.stmt, 0);
    }
    if (version > schemaVersion)
        throw std::runtime_error("World file '" + getPath() + "' was written by a newer server (schema " +
                                 std::to_string(version) + "; this server knows up to " +
                                 std::to_string(schemaVersion) + ")");
    if (version == schemaVersion)
        return;
    // The first servers wrote only the felled trees, with no version; each
    // step adds what the next version keeps, in one transaction.
    exec("BEGIN");
    // `entity` is UNIQUE rather than the primary key, so the table keeps a separate rowid that
    // grows with each insertion; readAll() sorts by it to get the trees in the order they were
    // recorded.
    exec("CREATE TABLE IF NOT EXISTS felled_trees ("
         "entity INTEGER NOT NULL UNIQUE CHECK (entity BETWEEN 1 AND 4294967295))");
    exec("CREATE TABLE IF NOT EXISTS roads (x INTEGER NOT NULL CHECK (x BETWEEN 0 AND 65535), "
         "y INTEGER NOT NULL CHECK (y BETWEEN 0 AND 65535), PRIMARY KEY (x, y)) WITHOUT ROWID");
    exec("CREATE TABLE IF NOT EXISTS stripped_trees ("
         "entity INTEGER PRIMARY KEY CHECK (entity BETWEEN 1 AND 4294967295))");
    exec("CREATE TABLE IF NOT EXISTS logs (entity INTEGER PRIMARY KEY CHECK (entity BETWEEN 1 AND "
         "4294967295), "
         "trimmed INTEGER NOT NULL, stripped INTEGER NOT NULL, x REAL NOT NULL, y REAL NOT NULL)");
    exec(("PRAGMA user_version = " + std::to_string(schemaVersion)).c_str());
    exec("COMMIT");
}

// Each loop must end in SQLITE_DONE; another code throws, so the store never opens with part of
// its rows. Entities are read as 64-bit because 4294967295 exceeds an int, while the CHECKs on
// `roads` keep coordinates within std::uint16_t.
void SqliteWorldStore::readAll() {
    Statement select;
    if (sqlite3_prepare_v2(db, "SELECT entity FROM felled_trees ORDER BY rowid", -1, &select.stmt, nullptr) !=
        SQLITE_OK)
        fail("is not a world file");
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(select.stmt)) == SQLITE_ROW) {
        const auto entity = static_cast<std::uint32_t>(sqlite3_column_int64(select.stmt, 0));
        remember(entity);
    }
    if (step != SQLITE_DONE)
        fail("cannot be read");

    Statement road;
    if (sqlite3_prepare_v2(db, "SELECT x, y FROM roads ORDER BY x, y", -1, &road.stmt, nullptr) != SQLITE_OK)
        fail("is not a world file");
    while ((step = sqlite3_step(road.stmt)) == SQLITE_ROW)
        roads.push_back({static_cast<std::uint16_t>(sqlite3_column_int(road.stmt, 0)),
                         static_cast<std::uint16_t>(sqlite3_column_int(road.stmt, 1))});
    if (step != SQLITE_DONE)
        fail("cannot be read");

    Statement tree;
    if (sqlite3_prepare_v2(db, "SELECT entity FROM stripped_trees ORDER BY entity", -1, &tree.stmt,
                           nullptr) != SQLITE_OK)
        fail("is not a world file");
    while ((step = sqlite3_step(tree.stmt)) == SQLITE_ROW)
        stripped.push_back(static_cast<std::uint32_t>(sqlite3_column_int64(tree.stmt, 0)));
    if (step != SQLITE_DONE)
        fail("cannot be read");

    Statement log;
    if (sqlite3_prepare_v2(db, "SELECT entity, trimmed, stripped, x, y FROM logs ORDER BY entity", -1,
                           &log.stmt, nullptr) != SQLITE_OK)
        fail("is not a world file");
    while ((step = sqlite3_step(log.stmt)) == SQLITE_ROW)
        logs.push_back({static_cast<std::uint32_t>(sqlite3_column_int64(log.stmt, 0)),
                        sqlite3_column_int(log.stmt, 1) != 0, sqlite3_column_int(log.stmt, 2) != 0,
                        static_cast<float>(sqlite3_column_double(log.stmt, 3)),
                        static_cast<float>(sqlite3_column_double(log.stmt, 4))});
    if (step != SQLITE_DONE)
        fail("cannot be read");
}

sqlite3_stmt* SqliteWorldStore::prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        fail("is not a world file");
    return statement;
}

// Resets and clears before judging the result, so the statement can be used again after a failure
// and no old binding reaches the next call.
void SqliteWorldStore::run(sqlite3_stmt* statement, const std::string& what) {
    const int step = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (step != SQLITE_DONE)
        fail("could not record " + what);
}

// Stores all the changes or none, in their order: a road laid and then removed in one batch ends
// up absent.
void SqliteWorldStore::apply(std::span<const Change> changes) {
    if (changes.empty())
        return;
    exec("BEGIN");
    try {
        for (const Change& change : changes) {
            switch (change.what) {
            case Change::What::Felled:
                sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(change.entity));
                run(insert, "felled tree " + std::to_string(change.entity));
                break;
            case Change::What::RoadLaid:
            case Change::What::RoadRemoved: {
                sqlite3_stmt* statement = change.what == Change::What::RoadLaid ? layRoad : removeRoad;
                sqlite3_bind_int(statement, 1, change.road.x);
                sqlite3_bind_int(statement, 2, change.road.y);
                run(statement,
                    "the road at " + std::to_string(change.road.x) + ", " + std::to_string(change.road.y));
                break;
            }
            case Change::What::Stripped:
                sqlite3_bind_int64(stripTree, 1, static_cast<sqlite3_int64>(change.entity));
                run(stripTree, "stripped tree " + std::to_string(change.entity));
                break;
            case Change::What::LogMoved:
                sqlite3_bind_int64(saveLog, 1, static_cast<sqlite3_int64>(change.log.entity));
                sqlite3_bind_int(saveLog, 2, change.log.trimmed ? 1 : 0);
                sqlite3_bind_int(saveLog, 3, change.log.stripped ? 1 : 0);
                sqlite3_bind_double(saveLog, 4, change.log.x);
                sqlite3_bind_double(saveLog, 5, change.log.y);
                run(saveLog, "the log of tree " + std::to_string(change.log.entity));
                break;
            }
        }
        exec("COMMIT");
    } catch (...) {
        // The result is ignored: SQLite rolls back by itself on some errors, and the first error
        // is the one to pass on.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // Comes after COMMIT, so a batch that failed leaves no tree remembered as felled.
    rememberFelled(changes);
}

// remember() decides: when it refuses a tree, the answer is false and the file is not touched. The
// insert runs outside BEGIN, so SQLite commits it on its own.
bool SqliteWorldStore::claimFelling(std::uint32_t entity) {
    if (!remember(entity))
        return false;
    sqlite3_reset(insert);
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(entity));
    const int step = sqlite3_step(insert);
    sqlite3_reset(insert);
    if (step != SQLITE_DONE)
        fail("could not record felled tree " + std::to_string(entity));
    return true;
}

// Name and number are taken under one lock, and releasing a name does not give its number back:
// with `lastPlayer` at 7 a key gets 8, and after releaseName() the same key gets 9.
std::optional<std::uint32_t> SqliteWorldStore::claimName(const std::string& key) {
    std::lock_guard guard(namesLock);
    if (names.contains(key))
        return std::nullopt;
    names.emplace(key, ++lastPlayer);
    return lastPlayer;
}

void SqliteWorldStore::releaseName(const std::string& key) noexcept {
    std::lock_guard guard(namesLock);
    names.erase(key);
}

// Always throws. sqlite3_errmsg() describes the latest failure on `db`, so this must be called
// before `db` is used for anything else.
void SqliteWorldStore::fail(const std::string& what) const {
    throw std::runtime_error("World file '" + getPath() + "' " + what + ": " + sqlite3_errmsg(db));
}

void SqliteWorldStore::exec(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(sqlite3_errcode(db) == SQLITE_BUSY     ? "is in use by another server"
             : sqlite3_errcode(db) == SQLITE_NOTADB ? "is not a world file"
                                                    : "cannot be used");
}

} // namespace LUM::Server
