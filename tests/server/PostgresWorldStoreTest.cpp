/*
 * Tests the PostgreSQL world store against a database cluster: changes last, a tree or a name goes
 * to a single claimant, and failures are reported without the password. Tests open one or more
 * stores on the same database, each standing for a server. Reading back through a second store
 * shows what reached the database, not what the first one remembers.
 */
#include "server/PostgresWorldStore.hpp"

#include "tests/server/PostgresCluster.hpp"
#include "tests/server/ServiceTools.hpp"

#include <atomic>
#include <barrier>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

using namespace LUM::Server;
using LUM::Server::Test::PostgresCluster;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using What = WorldStore::Change::What;

namespace {

// googletest builds a new fixture for each test, so no test meets another's trees, roads or names.
// The cluster must be declared before the world, because members are initialised in that order and
// the world's address comes from the cluster. Stores are locals of the test body, so they close
// before the cluster goes.
class PostgresWorldStoreTest : public testing::Test {
protected:
    PostgresCluster cluster;
    std::string world = cluster.createDatabase();
};

} // namespace

TEST_F(PostgresWorldStoreTest, EveryChangeSurvivesReopeningAndTheBatchKeepsItsOrder) {
    {
        PostgresWorldStore store(world);
        EXPECT_TRUE(store.getFelledTrees().empty());
        EXPECT_TRUE(store.claimFelling(42));
        EXPECT_FALSE(store.claimFelling(42));
        // The order matters twice here: road 7,8 is laid and then removed, and log 12 moves twice.
        // Applied backwards, the road would remain and the log would lie at 1.0, 2.0. Tree
        // 4294967295 is the largest 32-bit unsigned number, beyond PostgreSQL's signed four-byte
        // integer, so a narrower column could not hold it.
        const WorldStore::Change changes[] = {
            {What::Felled, 9, {}, {}},
            {What::RoadLaid, 0, {5, 6}, {}},
            {What::RoadLaid, 0, {7, 8}, {}},
            {What::RoadRemoved, 0, {7, 8}, {}},
            {What::Stripped, 11, {}, {}},
            {What::LogMoved, 0, {}, {12, false, false, 1.0f, 2.0f}},
            // The last state of a log is the one kept.
            {What::LogMoved, 0, {}, {12, true, true, 300.125f, -0.1f}},
            {What::Felled, 4294967295u, {}, {}},
        };
        store.apply(changes);
        EXPECT_TRUE(store.isFelled(9));
    }
    // The way the server opens its store: the URI picks the database.
    const auto again = WorldStore::open(world);
    // The trees come back in the order they fell, not by number: 42 was claimed before the batch
    // was applied.
    EXPECT_THAT(again->getFelledTrees(), ElementsAre(42u, 9u, 4294967295u));
    EXPECT_THAT(again->getRoads(), ElementsAre(WorldStore::Road{5, 6}));
    EXPECT_THAT(again->getStrippedTrees(), ElementsAre(11u));
    EXPECT_THAT(again->getLogs(), ElementsAre(WorldStore::Log{12, true, true, 300.125f, -0.1f}));
    // Tree 9 fell through apply() and not through a claim, yet it must count as taken for a later
    // claim.
    EXPECT_FALSE(again->claimFelling(9));
}

TEST_F(PostgresWorldStoreTest, ATreeClaimedByTwoServersAtOnceFallsForOne) {
    PostgresWorldStore first(world), second(world);
    // Both stores live in one process, so the process alone can't be what tells servers apart.
    EXPECT_NE(first.getServerNumber(), second.getServerNumber());
    constexpr std::uint32_t trees = 40;
    // Indexed by tree number, so element 0 stays unused. The marks 1 and 2 add up: 0 means that
    // nobody won the tree and 3 that both did.
    std::vector<int> winners(trees + 1, 0);
    // Holds each thread until the other is running too, so that the two loops overlap instead of
    // one finishing before the other begins.
    std::barrier start(2);
    auto claim = [&](PostgresWorldStore& store, int mark) {
        start.arrive_and_wait();
        for (std::uint32_t tree = 1; tree <= trees; ++tree)
            if (store.claimFelling(tree))
                winners[tree] += mark;
    };
    std::thread a(claim, std::ref(first), 1);
    std::thread b(claim, std::ref(second), 2);
    a.join();
    b.join();
    for (std::uint32_t tree = 1; tree <= trees; ++tree)
        EXPECT_TRUE(winners[tree] == 1 || winners[tree] == 2) << "tree " << tree << ": " << winners[tree];
    PostgresWorldStore third(world);
    EXPECT_EQ(third.getFelledTrees().size(), trees);
}

TEST_F(PostgresWorldStoreTest, NamesAndPlayerNumbersAreUniqueAcrossServers) {
    PostgresWorldStore first(world), second(world);
    const auto ann = first.claimName("ann");
    ASSERT_TRUE(ann.has_value());
    EXPECT_FALSE(second.claimName("ann").has_value());
    // The name is refused to the store that already holds it as well, not just to other servers.
    EXPECT_FALSE(first.claimName("ann").has_value());
    const auto bob = second.claimName("bob");
    ASSERT_TRUE(bob.has_value());
    EXPECT_NE(*bob, *ann);

    first.releaseName("ann");
    const auto annAgain = second.claimName("ann");
    ASSERT_TRUE(annAgain.has_value());
    EXPECT_NE(*annAgain, *ann) << "a player number is never given twice";

    // Two servers that claim one name at the same moment: one gets it.
    std::barrier start(2);
    // Both threads count their wins here. With 20 names the sum must be 20: a name given to both
    // would make it 21, and one refused to both 19.
    std::atomic<int> got = 0;
    auto claim = [&](PostgresWorldStore& store) {
        start.arrive_and_wait();
        for (int i = 0; i < 20; ++i)
            if (store.claimName("race" + std::to_string(i)))
                ++got;
    };
    std::thread a(claim, std::ref(first));
    std::thread b(claim, std::ref(second));
    a.join();
    b.join();
    EXPECT_EQ(got, 20);
}

TEST_F(PostgresWorldStoreTest, ADeadServersNamesAreFreeAndItsWorldIsKept) {
    PostgresWorldStore other(world);
    {
        // The server number leads to the session to end: in pg_locks, objsubid 2 marks an advisory
        // lock taken with two 32-bit keys, and objid is the second of them. PostgreSQL drops a
        // session's advisory locks when the session ends, however it ends.
        PostgresWorldStore dying(world);
        ASSERT_TRUE(dying.claimName("cy"));
        ASSERT_TRUE(dying.claimFelling(77));
        EXPECT_FALSE(other.claimName("cy"));
        // The session ends as it does when its process is killed: nothing of the server runs after.
        // Without a timeout the call only signals the backend, which may still hold its locks for a
        // moment; with one it returns once the backend has gone.
        cluster.execute(
            world, "SELECT pg_terminate_backend(pid, 10000) FROM pg_locks WHERE locktype = 'advisory' AND "
                   "objsubid = 2 AND objid = " +
                       std::to_string(dying.getServerNumber()));
        // The dying store is still in scope, so its destructor has not run and can't be what freed
        // the name.
        EXPECT_TRUE(other.claimName("cy")) << "the dead server's name is free";
    }
    PostgresWorldStore later(world);
    EXPECT_THAT(later.getFelledTrees(), ElementsAre(77u));
}

TEST_F(PostgresWorldStoreTest, WhileTheDatabaseIsDownChangesAreRefusedAndAfterwardsKept) {
    PostgresWorldStore store(world);
    ASSERT_TRUE(store.claimName("dee"));
    cluster.stop();
    // Used twice: refused while the database is down, then applied by the same store once it is
    // back.
    const WorldStore::Change road[] = {{What::RoadLaid, 0, {1, 2}, {}}};
    EXPECT_THROW(store.apply(road), std::runtime_error);
    EXPECT_THROW(store.claimFelling(5), std::runtime_error);
    EXPECT_THROW(store.maintain(), std::runtime_error);
    store.releaseName("dee"); // never throws; given back once the database is there again
    cluster.start();
    store.maintain();
    store.apply(road);
    // The claim that threw during the outage must not have felled the tree, or this one would be
    // refused.
    EXPECT_TRUE(store.claimFelling(5));
    PostgresWorldStore other(world);
    // The first store is still open, so closing it is not what freed the name. Had it taken the
    // name again after the outage, this claim would fail.
    EXPECT_TRUE(other.claimName("dee"));
    EXPECT_THAT(other.getRoads(), ElementsAre(WorldStore::Road{1, 2}));
    EXPECT_THAT(other.getFelledTrees(), ElementsAre(5u));
}

TEST_F(PostgresWorldStoreTest, ErrorsAndTheShownAddressNeverHoldThePassword) {
    const std::string secret = "s3cret-word";
    {
        PostgresWorldStore store(cluster.uri("world1", secret));
        EXPECT_EQ(store.getPath(), cluster.uri("world1", "***"));
        EXPECT_THAT(store.getPath(), Not(HasSubstr(secret)));
    }
    // From here the first address fails on its schema version and the second because there is no
    // such database, so the password is looked for in two different errors.
    cluster.execute(world, "UPDATE lumenfold_schema SET version = 99");
    for (const std::string& where : {cluster.uri("world1", secret), cluster.uri("nosuchdb", secret)}) {
        try {
            PostgresWorldStore store(where);
            ADD_FAILURE() << "opened " << where;
        } catch (const std::runtime_error& error) {
            // The message must still tell which database failed, with only the password masked.
            EXPECT_THAT(error.what(), HasSubstr("World database 'postgresql://lumenfold:***@"));
            EXPECT_THAT(error.what(), Not(HasSubstr(secret)));
        }
    }
    try {
        PostgresWorldStore store(world);
        ADD_FAILURE() << "opened a newer server's schema";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("newer server (schema 99"));
    }
}
