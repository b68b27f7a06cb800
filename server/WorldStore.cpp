#include "server/WorldStore.hpp"

#include <sqlite3.h>
#include <stdexcept>

namespace LUM::Server {

namespace {

struct Statement final {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

} // namespace

WorldStore::WorldStore(const std::string& worldPath) : path(worldPath) {
    const int opened =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(opened);
        sqlite3_close(db);
        db = nullptr;
        throw std::runtime_error("World file '" + path + "' cannot be opened: " + message);
    }
    try {
        if (sqlite3_db_readonly(db, "main") == 1)
            throw std::runtime_error("World file '" + path + "' is read-only");
        // Two servers on one file would each announce a different world.
        exec("PRAGMA locking_mode = EXCLUSIVE");
        exec("BEGIN EXCLUSIVE");
        exec("COMMIT");
        {
            Statement check;
            if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check.stmt, nullptr) != SQLITE_OK)
                fail("is not a world file");
            const int step = sqlite3_step(check.stmt);
            const auto* text = step == SQLITE_ROW ? sqlite3_column_text(check.stmt, 0) : nullptr;
            if (step != SQLITE_ROW || text == nullptr ||
                std::string(reinterpret_cast<const char*>(text)) != "ok")
                fail("is damaged");
        }
        exec("CREATE TABLE IF NOT EXISTS felled_trees ("
             "entity INTEGER NOT NULL UNIQUE CHECK (entity BETWEEN 1 AND 4294967295))");

        Statement select;
        if (sqlite3_prepare_v2(db, "SELECT entity FROM felled_trees ORDER BY rowid", -1, &select.stmt,
                               nullptr) != SQLITE_OK)
            fail("is not a world file");
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(select.stmt)) == SQLITE_ROW) {
            const auto entity = static_cast<std::uint32_t>(sqlite3_column_int64(select.stmt, 0));
            if (known.insert(entity).second)
                felled.push_back(entity);
        }
        if (step != SQLITE_DONE)
            fail("cannot be read");
        if (sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO felled_trees (entity) VALUES (?1)", -1, &insert,
                               nullptr) != SQLITE_OK)
            fail("is not a world file");
    } catch (...) {
        sqlite3_finalize(insert);
        sqlite3_close(db);
        db = nullptr;
        throw;
    }
}

WorldStore::~WorldStore() {
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

bool WorldStore::fellTree(std::uint32_t entity) {
    if (!known.insert(entity).second)
        return false;
    felled.push_back(entity);
    sqlite3_reset(insert);
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(entity));
    const int step = sqlite3_step(insert);
    sqlite3_reset(insert);
    if (step != SQLITE_DONE)
        fail("could not record felled tree " + std::to_string(entity));
    return true;
}

void WorldStore::fail(const std::string& what) const {
    throw std::runtime_error("World file '" + path + "' " + what + ": " + sqlite3_errmsg(db));
}

void WorldStore::exec(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(sqlite3_errcode(db) == SQLITE_BUSY     ? "is in use by another server"
             : sqlite3_errcode(db) == SQLITE_NOTADB ? "is not a world file"
                                                    : "cannot be used");
}

} // namespace LUM::Server
