/*
 * Scans a small directory tree made for the test, checking pattern matching, recursion, sorting
 * and the form of the returned paths.
 */
#include "engine/FileSystem.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("lumenfold-scan-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "sub.new");
        // "sub.new" fits the pattern but is a directory, and "new" lacks the dot, so neither may
        // be listed for "*.new".
        for (const char* name : {"b.png.new", "a.new", "a.png", "new", "sub.new/inner.new"})
            std::ofstream(root / name) << "x";
        previous = fs::current_path();
        fs::current_path(root);
    }
    void TearDown() override {
        // Leaves the tree before deleting it, so the process does not stay in a removed directory.
        fs::current_path(previous);
        fs::remove_all(root);
    }

    fs::path root;
    fs::path previous;
};

TEST_F(FileSystemTest, ListsMatchingFilesOfTheWorkingDirectorySortedAndBare) {
    using List = std::vector<std::string>;
    EXPECT_EQ(Vesk::FileSystem::scanDirectory(".", "*.new", false), (List{"a.new", "b.png.new"}));
    EXPECT_EQ(Vesk::FileSystem::scanDirectory(".", "*.new", true),
              (List{"a.new", "b.png.new", "sub.new/inner.new"}));
    // Paths keep the scanned directory as a prefix, except for ".", whose results are bare.
    EXPECT_EQ(Vesk::FileSystem::scanDirectory("sub.new", "*", false), (List{"sub.new/inner.new"}));
    EXPECT_TRUE(Vesk::FileSystem::scanDirectory("missing", "*", false).empty());
}

} // namespace
