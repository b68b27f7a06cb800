/*
 * Chooses the store by the location's form alone: whatever PostgresWorldStore does not claim is
 * opened as a SQLite file.
 */
#include "server/WorldStore.hpp"

#include "server/PostgresWorldStore.hpp"
#include "server/SqliteWorldStore.hpp"

namespace LUM::Server {

std::unique_ptr<WorldStore> WorldStore::open(const std::string& location) {
    if (PostgresWorldStore::names(location))
        return std::make_unique<PostgresWorldStore>(location);
    return std::make_unique<SqliteWorldStore>(location);
}

} // namespace LUM::Server
