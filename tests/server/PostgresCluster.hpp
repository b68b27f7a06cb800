// A throwaway PostgreSQL cluster in a temporary folder (initdb, then pg_ctl),
// listening on a free port of 127.0.0.1 with trust for local logins, run as
// `nobody` when the tests run as root, and stopped and removed with the test.
#pragma once

#include "tests/server/TempDir.hpp"

#include <cstdint>
#include <string>

namespace LUM::Server::Test {

class PostgresCluster final {
public:
    // Throws std::runtime_error naming what is missing or what failed.
    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // A new, empty database; returns its URI.
    std::string createDatabase();
    // Runs `sql` in the database of `uri` as the cluster's owner.
    void execute(const std::string& uri, const std::string& sql);
    // The URI of the database `name`, with a password for the user (which
    // the trust login ignores), to show that it is never printed.
    [[nodiscard]] std::string uri(const std::string& name, const std::string& password = "") const;
    void stop();
    void start();

private:
    void control(const std::string& action);

    TempDir dir;
    std::string bin;
    std::string pgCtl;
    std::string data;
    std::uint16_t port = 0;
    bool running = false;
    int databases = 0;
};

} // namespace LUM::Server::Test
