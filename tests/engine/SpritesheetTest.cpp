/*
 * Checks how a picture is cut into equal frames: first the size arithmetic alone, then loading
 * from a file and from a stream. The fixture writes a 120 by 60 picture before each of its tests
 * and removes it afterwards. A grid that does not divide the picture must be refused without
 * disturbing the sheet already loaded.
 */
#include "engine/Spritesheet.hpp"

#include "engine/File.hpp"
#include "tests/engine/GraphicsContext.hpp"

#include <SFML/Graphics/Image.hpp>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(Spritesheet, FrameSizeNeedsAnEvenGrid) {
    struct Case {
        sf::Vector2u size;
        unsigned columns, rows;
        bool fits;
        sf::Vector2u frame;
    };
    // 720 / 8 and 540 / 6 both give 90, so that grid fits. 100 / 3 leaves a remainder, zero
    // columns cannot divide anything, and an empty picture has no frame to cut, so these are
    // refused.
    for (const Case& c :
         {Case{{720, 540}, 8, 6, true, {90, 90}}, Case{{270, 180}, 3, 2, true, {90, 90}},
          Case{{100, 90}, 3, 1, false, {}}, Case{{90, 90}, 0, 1, false, {}}, Case{{0, 0}, 1, 1, false, {}}}) {
        sf::Vector2u frame;
        EXPECT_EQ(Vesk::Spritesheet::computeFrameSize(c.size, c.columns, c.rows, frame), c.fits);
        if (c.fits) {
            EXPECT_EQ(frame, c.frame);
        }
    }
}

// Textures need an OpenGL context, so these run under a display.
class SpritesheetFile : public ::testing::Test {
protected:
    void SetUp() override {
        LumenfoldTest::holdGraphicsContext();
        // The process id keeps test processes that run at the same time from sharing one file.
        path = (std::filesystem::temp_directory_path() /
                ("lumenfold-sheet-" + std::to_string(::getpid()) + ".png"))
                   .string();
        sf::Image image;
        image.create(120, 60, sf::Color::Red);
        ASSERT_TRUE(image.saveToFile(path));
    }
    void TearDown() override { std::filesystem::remove(path); }
    std::string path;
};

TEST_F(SpritesheetFile, CutsThePictureIntoColumnsAndRows) {
    Vesk::Spritesheet sheet;
    ASSERT_TRUE(sheet.loadFromFile(path, 4, 3));
    EXPECT_EQ(sheet.getSize(), sf::Vector2u(30, 20));
    EXPECT_EQ(sheet.getRect(0, 0), sf::IntRect(0, 0, 30, 20));
    // Frames are 120 / 4 by 60 / 3, so 30 by 20. Columns and rows count from 0: column 3, row 2
    // starts at 3 x 30 and 2 x 20.
    EXPECT_EQ(sheet.getRect(3, 2), sf::IntRect(90, 40, 30, 20));
    EXPECT_EQ(sheet.getRect(2, 1), sf::IntRect(60, 20, 30, 20));
    EXPECT_EQ(sheet.getTexture().getSize(), sf::Vector2u(120, 60));

    Vesk::File file(path, 0, true);
    ASSERT_FALSE(!file);
    Vesk::Spritesheet streamed;
    ASSERT_TRUE(streamed.loadFromStream(file, 2, 1));
    EXPECT_EQ(streamed.getRect(1, 0), sf::IntRect(60, 0, 60, 60));
}

TEST_F(SpritesheetFile, RefusesAGridThatDoesNotDivideAndKeepsTheOldSheet) {
    Vesk::Spritesheet sheet;
    ASSERT_TRUE(sheet.loadFromFile(path, 4, 3));
    ::testing::internal::CaptureStderr();
    // 120 is not a multiple of 7, so the load fails before the 4 by 3 cut is replaced.
    EXPECT_FALSE(sheet.loadFromFile(path, 7, 3));
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("7 columns"), std::string::npos) << error;
    EXPECT_EQ(sheet.getSize(), sf::Vector2u(30, 20));
    EXPECT_FALSE(sheet.loadFromFile(path + ".missing", 1, 1));
    EXPECT_TRUE(!Vesk::File(path + ".missing", 0, true));
}

} // namespace
