/*
 * Runs the world store against real SQLite files in a temporary directory, mostly by writing
 * through one store and reading back through another on the same path. The inner braces matter:
 * they destroy the first store before the path is opened again, since a store refuses a file that
 * another still holds. A file that cannot be used shows up as a std::runtime_error from the
 * constructor, and most such tests match part of its text. Where a test needs a file the store
 * would not write itself, it prepares one with file streams or raw sqlite3 calls.
 */
#include "server/SqliteWorldStore.hpp"
#include "tests/server/TempDir.hpp"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

using namespace LUM::Server;
using LUM::Server::Test::TempDir;
using testing::ElementsAre;
using testing::HasSubstr;

TEST(WorldStore, FelledTreesSurviveReopeningInOrder) {
    TempDir dir;
    const auto path = dir.file("world.db");
    {
        SqliteWorldStore store(path);
        EXPECT_TRUE(store.getFelledTrees().empty());
        EXPECT_TRUE(store.claimFelling(42));
        EXPECT_TRUE(store.claimFelling(7));
        EXPECT_FALSE(store.claimFelling(42));
        // The largest 32-bit value, which a signed 32-bit read or write would turn into -1.
        EXPECT_TRUE(store.claimFelling(4294967295u));
    }
    SqliteWorldStore again(path);
    // Claim order, not numeric order: 42 stays before 7, and its refused second claim adds no
    // entry.
    EXPECT_THAT(again.getFelledTrees(), ElementsAre(42u, 7u, 4294967295u));
    EXPECT_TRUE(again.isFelled(7));
    EXPECT_FALSE(again.isFelled(8));
    EXPECT_FALSE(again.claimFelling(7));
}

TEST(WorldStore, UnusableFilesAreRefusedNamingTheFile) {
    TempDir dir;
    const auto garbage = dir.file("garbage.db");
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a store opens it.
    std::ofstream(garbage) << std::string(4096, 'x');
    const auto damaged = dir.file("damaged.db");
    {
        SqliteWorldStore store(damaged);
        for (std::uint32_t i = 1; i <= 600; ++i)
            store.claimFelling(i);
    }
    {
        // Scribble over the middle of the table's pages, keeping the header.
        std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
        // Opening with both in and out keeps the existing contents. The write covers bytes 4196 to
        // 10195, so the file still begins as a valid database and the damage lies further in.
        file.seekp(4096 + 100);
        file << std::string(6000, '\xAB');
    }
    // SQLite can create a missing file but not missing directories.
    const std::string missingDir = dir.file("no/such/dir/world.db");

    for (const auto& path : {garbage, damaged, missingDir}) {
        try {
            SqliteWorldStore store(path);
            ADD_FAILURE() << "opened " << path;
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr("World file '" + path + "'"));
        }
    }
}

TEST(WorldStore, OneFileServesOneServerAtATime) {
    TempDir dir;
    const auto path = dir.file("world.db");
    SqliteWorldStore first(path);
    first.claimFelling(3);
    try {
        SqliteWorldStore second(path);
        ADD_FAILURE() << "a second store opened the same file";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("in use"));
    }
}

TEST(WorldStore, ReadOnlyFileIsRefused) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write to any file";
    TempDir dir;
    const auto path = dir.file("world.db");
    { SqliteWorldStore store(path); }
    // Replaces the whole mode, leaving the owner read access only; the store had to create the
    // file while it was still writable.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    EXPECT_THROW(SqliteWorldStore store(path), std::runtime_error);
}

TEST(WorldStore, ChangesSurviveReopeningAndAnOldServersFileIsBroughtForward) {
    TempDir dir;
    const auto path = dir.file("world.db");
    {
        // A file as the first servers wrote it: the felled trees alone, with no schema version.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(db,
                         "CREATE TABLE felled_trees (entity INTEGER NOT NULL UNIQUE CHECK (entity BETWEEN 1 "
                         "AND 4294967295)); INSERT INTO felled_trees VALUES (9), (5);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
        // Closed first so that this connection holds no lock when the store opens the file.
        sqlite3_close(db);
    }
    using What = WorldStore::Change::What;
    {
        SqliteWorldStore store(path);
        EXPECT_THAT(store.getFelledTrees(), ElementsAre(9u, 5u));
        // Order matters here: road 3,4 is laid and then removed, so only 5,6 remains, and the
        // second move of log 12 replaces the first.
        const WorldStore::Change changes[] = {
            {What::Felled, 12, {}, {}},
            {What::RoadLaid, 0, {3, 4}, {}},
            {What::RoadLaid, 0, {5, 6}, {}},
            {What::RoadRemoved, 0, {3, 4}, {}},
            {What::Stripped, 7, {}, {}},
            {What::LogMoved, 12, {}, {12, true, false, 100.5f, 200.25f}},
            {What::LogMoved, 12, {}, {12, true, true, 300.0f, 400.0f}},
        };
        store.apply(changes);
    }
    SqliteWorldStore again(path);
    EXPECT_THAT(again.getFelledTrees(), ElementsAre(9u, 5u, 12u));
    EXPECT_THAT(again.getRoads(), ElementsAre(WorldStore::Road{5, 6}));
    EXPECT_THAT(again.getStrippedTrees(), ElementsAre(7u));
    EXPECT_THAT(again.getLogs(), ElementsAre(WorldStore::Log{12, true, true, 300.0f, 400.0f}));
}

TEST(WorldStore, AFileOfANewerServerIsRefusedAndLeftAsItIs) {
    TempDir dir;
    const auto path = dir.file("world.db");
    { SqliteWorldStore store(path); }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // Must stay above the newest schema version the store understands; raise it when the
        // schema reaches 3.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 3", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    try {
        SqliteWorldStore store(path);
        ADD_FAILURE() << "opened a file of a newer server";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("World file '" + path + "' was written by a newer server"));
    }
}

TEST(WorldStore, NamesAreHeldOnceInTheServerThatHoldsTheFile) {
    TempDir dir;
    const auto store = WorldStore::open(dir.file("world.db"));
    const auto ann = store->claimName("ann");
    ASSERT_TRUE(ann.has_value());
    EXPECT_FALSE(store->claimName("ann").has_value());
    const auto bob = store->claimName("bob");
    ASSERT_TRUE(bob.has_value());
    // Frees the name for another claim but not the number that came with it.
    store->releaseName("ann");
    const auto annAgain = store->claimName("ann");
    ASSERT_TRUE(annAgain.has_value());
    EXPECT_NE(*annAgain, *ann) << "a player number is never given twice";
    EXPECT_NE(*annAgain, *bob);
}
