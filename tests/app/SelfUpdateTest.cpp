/*
 * Checks that applyPendingUpdates moves a listed file onto the name it has without its .new
 * ending, whether or not a file of that name exists. Each test writes small files into a temporary
 * folder, passes full paths and reads the result back.
 */
#include "app/SelfUpdate.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace LUM {
namespace {

namespace fs = std::filesystem;

class SelfUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("lumenfold-update-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The temporary stream closes when the statement ends, so the text is on disk before the
    // update runs.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    std::string read(const std::string& name) {
        std::ifstream in(dir / name);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string path(const std::string& name) { return (dir / name).string(); }

    fs::path dir;
};

TEST_F(SelfUpdateTest, NewFileReplacesItsBaseAndLeavesNothingBehind) {
    write("asset.png", "old");
    write("asset.png.new", "new");
    applyPendingUpdates({path("asset.png.new")});
    EXPECT_EQ(read("asset.png"), "new");
    EXPECT_FALSE(fs::exists(dir / "asset.png.new"));
    // The replaced file must not be left lying under an .old name either.
    EXPECT_FALSE(fs::exists(dir / "asset.png.old"));
}

TEST_F(SelfUpdateTest, NewFileWithoutABaseStillTakesTheName) {
    write("music.ogg.new", "tune");
    applyPendingUpdates({path("music.ogg.new")});
    EXPECT_EQ(read("music.ogg"), "tune");
}

TEST_F(SelfUpdateTest, NoPendingFilesChangeNothing) {
    write("asset.png", "same");
    // An empty list is a valid call, as on a start with nothing pending.
    applyPendingUpdates({});
    EXPECT_EQ(read("asset.png"), "same");
}

} // namespace
} // namespace LUM
