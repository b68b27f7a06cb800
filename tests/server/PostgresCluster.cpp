/*
 * Sets up and runs a PostgreSQL server for tests through its own tools. The constructor finds the
 * programs, lets initdb create the data folder and starts the server, while control() builds the
 * pg_ctl command that start() and stop() share. Databases are made over libpq with execute(),
 * using the addresses that uri() builds from the current port.
 */
#include "tests/server/PostgresCluster.hpp"

#include "tests/server/ServiceTools.hpp"

#include <algorithm>
#include <filesystem>
#include <libpq-fe.h>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace LUM::Server::Test {

namespace {

// Debian keeps the server's programs out of the PATH, in a folder per major version.
std::vector<std::string> serverFolders() {
    std::vector<std::string> folders;
    std::error_code error;
    // With the error_code, a folder that does not exist gives an empty loop instead of an
    // exception, and the list stays empty.
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error))
        folders.push_back((entry.path() / "bin").string());
    // Sorting through reverse iterators puts the greatest name first, so the folder of 16 is tried
    // before that of 15.
    std::sort(folders.rbegin(), folders.rend());
    return folders;
}

} // namespace

PostgresCluster::PostgresCluster() {
    const std::string initdb = findProgram("initdb", serverFolders(), "postgresql");
    bin = std::filesystem::path(initdb).parent_path().string();
    // pg_ctl is looked for beside the initdb that was found, so that both come from the same
    // version.
    pgCtl = findProgram("pg_ctl", {bin}, "postgresql");
    const std::filesystem::path root = dir.file("pg");
    std::filesystem::create_directories(root);
    // PostgreSQL refuses to run as root. The folder must change hands before initdb runs, because
    // the other user has to create the data folder inside it.
    if (geteuid() == 0) {
        const auto [uid, gid] = unprivilegedUser();
        if (chown(root.c_str(), uid, gid) != 0)
            throw std::runtime_error("cannot give " + root.string() + " to the user 'nobody'");
    }
    data = (root / "data").string();
    // Skipping the sync to disk saves time, and these files need not survive a crash.
    runToEnd({initdb, "-D", data, "-U", "lumenfold", "--auth=trust", "--no-sync", "-E", "UTF8", "--locale=C"},
             dir.file("initdb.log"), true);
    // A port another test took between the look and the start is tried again.
    for (int attempt = 0;; ++attempt) {
        port = freePort();
        try {
            start();
            return;
        } catch (const std::runtime_error&) {
            // Attempts 0, 1 and 2 make three tries, each with a new port; the third failure goes
            // to the caller.
            if (attempt == 2)
                throw;
        }
    }
}

PostgresCluster::~PostgresCluster() {
    // An exception that leaves a destructor ends the whole program, so a failed stop is swallowed.
    try {
        stop();
    } catch (const std::runtime_error&) {
        // The folder goes with the test; an orphaned server loses its files.
    }
}

// Waits up to 30 s for the action to finish. The socket goes into the cluster's own folder, which
// its user can write to, unlike perhaps the system's default one. "-m fast" makes a stop
// disconnect clients instead of waiting for them, and the -F handed to the server turns fsync off.
void PostgresCluster::control(const std::string& action) {
    const std::string socketDir = std::filesystem::path(data).parent_path().string();
    runToEnd({pgCtl, "-D", data, "-l", socketDir + "/server.log", "-w", "-t", "30", "-m", "fast", "-o",
              "-p " + std::to_string(port) + " -k " + socketDir + " -c listen_addresses=127.0.0.1 -F",
              action},
             dir.file("pg_ctl.log"), true);
}

void PostgresCluster::start() {
    control("start");
    // Set only after the start succeeded, so that a failed one leaves stop() with nothing to do.
    running = true;
}

void PostgresCluster::stop() {
    if (!running)
        return;
    // Cleared before the attempt: if stopping throws, the destructor does not try a second time.
    running = false;
    control("stop");
}

// Name and password go in as they are, without percent-encoding, so they must not hold characters
// that have a meaning in a URI.
std::string PostgresCluster::uri(const std::string& name, const std::string& password) const {
    return "postgresql://lumenfold" + (password.empty() ? "" : ":" + password) +
           "@127.0.0.1:" + std::to_string(port) + "/" + name;
}

void PostgresCluster::execute(const std::string& target, const std::string& sql) {
    // A connection object must be freed even when connecting failed, and it still holds the error
    // text, so it is kept until the message has been copied.
    const std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdb(target.c_str()), &PQfinish);
    if (PQstatus(connection.get()) != CONNECTION_OK)
        throw std::runtime_error("cannot connect to the test database: " +
                                 std::string(PQerrorMessage(connection.get())));
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection.get(), sql.c_str()),
                                                               &PQclear);
    // Both outcomes count as success: a command without rows, such as CREATE, and a query that
    // returns some.
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error("'" + sql + "' failed: " + PQerrorMessage(connection.get()));
}

std::string PostgresCluster::createDatabase() {
    // The counter makes names unique within the cluster: world1, world2 and so on. The command is
    // sent to the "postgres" database, which initdb creates, since a connection needs some
    // existing database.
    const std::string name = "world" + std::to_string(++databases);
    execute(uri("postgres"), "CREATE DATABASE " + name);
    return uri(name);
}

} // namespace LUM::Server::Test
