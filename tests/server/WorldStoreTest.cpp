#include "server/WorldStore.hpp"

#include "tests/server/TempDir.hpp"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace LUM::Server;
using LUM::Server::Test::TempDir;
using testing::ElementsAre;
using testing::HasSubstr;

TEST(WorldStore, FelledTreesSurviveReopeningInOrder) {
    TempDir dir;
    const auto path = dir.file("world.db");
    {
        WorldStore store(path);
        EXPECT_TRUE(store.getFelledTrees().empty());
        EXPECT_TRUE(store.fellTree(42));
        EXPECT_TRUE(store.fellTree(7));
        EXPECT_FALSE(store.fellTree(42));
        EXPECT_TRUE(store.fellTree(4294967295u));
    }
    WorldStore again(path);
    EXPECT_THAT(again.getFelledTrees(), ElementsAre(42u, 7u, 4294967295u));
    EXPECT_TRUE(again.isFelled(7));
    EXPECT_FALSE(again.isFelled(8));
    EXPECT_FALSE(again.fellTree(7));
}

TEST(WorldStore, UnusableFilesAreRefusedNamingTheFile) {
    TempDir dir;
    const auto garbage = dir.file("garbage.db");
    std::ofstream(garbage) << std::string(4096, 'x');
    const auto damaged = dir.file("damaged.db");
    {
        WorldStore store(damaged);
        for (std::uint32_t i = 1; i <= 600; ++i)
            store.fellTree(i);
    }
    {
        // Scribble over the middle of the table's pages, keeping the header.
        std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(4096 + 100);
        file << std::string(6000, '\xAB');
    }
    const std::string missingDir = dir.file("no/such/dir/world.db");

    for (const auto& path : {garbage, damaged, missingDir}) {
        try {
            WorldStore store(path);
            ADD_FAILURE() << "opened " << path;
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr("World file '" + path + "'"));
        }
    }
}

TEST(WorldStore, OneFileServesOneServerAtATime) {
    TempDir dir;
    const auto path = dir.file("world.db");
    WorldStore first(path);
    first.fellTree(3);
    try {
        WorldStore second(path);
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
    { WorldStore store(path); }
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    EXPECT_THROW(WorldStore store(path), std::runtime_error);
}
