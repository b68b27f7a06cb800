#include "engine/PictureCache.hpp"

#include <SFML/Graphics/Image.hpp>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class PictureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // By process: ctest runs each case as a process of its own, and cases started in the same
        // millisecond share a random seed.
        folder =
            std::filesystem::temp_directory_path() / ("lumenfold-pictures-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        picture.create(7, 5, sf::Color(10, 20, 30));
        picture.setPixel(6, 4, sf::Color(200, 100, 50, 128));
        ASSERT_TRUE(picture.saveToFile(path("a.png")));
        std::ofstream(path("broken.png")) << "not a picture";
        // A PNG whose header reads well and whose pixels stop short.
        std::filesystem::copy_file(path("a.png"), path("cut.png"));
        std::filesystem::resize_file(path("cut.png"), std::filesystem::file_size(path("a.png")) - 20);
    }
    void TearDown() override {
        Vesk::PictureCache::clear();
        std::filesystem::remove_all(folder);
    }
    std::string path(const char* name) const { return (folder / name).string(); }

    std::filesystem::path folder;
    sf::Image picture;
};

TEST_F(PictureCacheTest, APictureDecodedAheadIsTakenOnceWithItsPixels) {
    Vesk::PictureCache::decodeAhead({path("a.png"), path("a.png")});
    sf::Image taken;
    ASSERT_TRUE(Vesk::PictureCache::take(path("a.png"), taken));
    ASSERT_EQ(taken.getSize(), picture.getSize());
    EXPECT_EQ(taken.getPixel(0, 0), picture.getPixel(0, 0));
    EXPECT_EQ(taken.getPixel(6, 4), picture.getPixel(6, 4));
    // Taken, it is gone: a second loader reads the file itself.
    EXPECT_FALSE(Vesk::PictureCache::take(path("a.png"), taken));
}

TEST_F(PictureCacheTest, UnnamedMissingAndBrokenFilesAreLeftToTheLoader) {
    Vesk::PictureCache::decodeAhead({path("missing.png"), path("broken.png"), path("cut.png")});
    sf::Image taken;
    EXPECT_FALSE(Vesk::PictureCache::take(path("never-named.png"), taken));
    EXPECT_FALSE(Vesk::PictureCache::take(path("missing.png"), taken));
    EXPECT_FALSE(Vesk::PictureCache::take(path("broken.png"), taken));
    EXPECT_FALSE(Vesk::PictureCache::take(path("cut.png"), taken));
}

// More pictures than there are decoders, taken last first: each is decoded once, by a decoder or by the
// taker when no decoder has reached it, and none is lost or waited for forever.
TEST_F(PictureCacheTest, MorePicturesThanDecodersAreEachTakenWithTheirOwnPixels) {
    std::vector<std::string> files;
    for (int i = 0; i < 40; ++i) {
        sf::Image own = picture;
        own.setPixel(0, 0, sf::Color(static_cast<sf::Uint8>(i), 0, 0));
        files.push_back(path("a.png") + std::to_string(i) + ".png");
        ASSERT_TRUE(own.saveToFile(files.back()));
    }
    Vesk::PictureCache::decodeAhead(files);
    for (int i = 39; i >= 0; --i) {
        sf::Image taken;
        ASSERT_TRUE(Vesk::PictureCache::take(files[static_cast<std::size_t>(i)], taken)) << i;
        EXPECT_EQ(taken.getPixel(0, 0), sf::Color(static_cast<sf::Uint8>(i), 0, 0)) << i;
    }
}

} // namespace
