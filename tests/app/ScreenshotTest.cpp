// Screenshots on disk: the folder, the name by date and time, the picture
// itself, and a failure that says why.

#include "app/Screenshot.hpp"

#include "tests/app/ScopedEnv.hpp"

#include <SFML/Graphics/Image.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace LUM::Screenshot {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder, a small picture and a fixed moment. The process number in the
// folder's name keeps test programs that run at the same time apart.
class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("lumenfold-screenshot-" + std::to_string(getpid()));
        // A folder left by an earlier run would change the outcome, since a file already there
        // makes save pick another name.
        fs::remove_all(dir);
        fs::create_directories(dir);
        picture.create(40, 30, sf::Color(10, 200, 30));
        // One odd pixel off the diagonal shows whether the picture comes back with its rows and
        // columns in place.
        picture.setPixel(3, 4, sf::Color(250, 1, 2));
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    sf::Image picture;
    // 2026-12-18 19:04:05 in the test's own time zone.
    std::time_t when = [] {
        std::tm local{};
        // tm counts years from 1900 and months from 0, so 126 and 11 mean December 2026.
        local.tm_year = 126;
        local.tm_mon = 11;
        local.tm_mday = 18;
        local.tm_hour = 19;
        local.tm_min = 4;
        local.tm_sec = 5;
        // A negative value lets mktime work out whether daylight saving applies, so the hour stays
        // 19 in the local zone.
        local.tm_isdst = -1;
        return std::mktime(&local);
    }();
};

TEST_F(ScreenshotTest, SavesAPngNamedByDateAndTimeAndNeverOverwrites) {
    const fs::path into = dir / "Pictures" / "Lumenfold"; // created on the way
    const Result first = save(picture, into, when);
    ASSERT_TRUE(first.saved) << first.message;
    EXPECT_EQ(first.file, into / "Lumenfold 2026-12-18 19-04-05.png");
    EXPECT_EQ(first.message, "Screenshot saved to " + first.file.string());

    sf::Image back;
    ASSERT_TRUE(back.loadFromFile(first.file.string()));
    EXPECT_EQ(back.getSize(), picture.getSize());
    EXPECT_EQ(back.getPixel(3, 4), sf::Color(250, 1, 2));
    EXPECT_EQ(back.getPixel(20, 20), sf::Color(10, 200, 30));
    // The first byte of a PNG file is not a letter; the three after it spell the format's name,
    // hence magic + 1.
    std::ifstream png(first.file, std::ios::binary);
    char magic[4] = {};
    png.read(magic, 4);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");

    // The same moment gives the same name, so the second picture gets a number before the
    // extension and the first file stays.
    const Result second = save(picture, into, when);
    ASSERT_TRUE(second.saved) << second.message;
    EXPECT_EQ(second.file, into / "Lumenfold 2026-12-18 19-04-05 (2).png");
}

TEST_F(ScreenshotTest, AFailureSaysWhy) {
    // A plain file in the path stops the folder from being made even for root, whom missing write
    // permission would not stop.
    std::ofstream(dir / "blocker") << "a file where the folder should be";
    const Result notAFolder = save(picture, dir / "blocker" / "Lumenfold", when);
    EXPECT_FALSE(notAFolder.saved);
    // rfind with position 0 can match at the start alone, so this asks whether the message begins
    // with that text.
    EXPECT_EQ(notAFolder.message.rfind("Could not save the screenshot " + (dir / "blocker").string(), 0), 0u)
        << notAFolder.message;
    EXPECT_GT(notAFolder.message.find(": ", 30), notAFolder.message.size() / 2) << "no reason given";

    // An empty folder means that no place for pictures was found, and the message names the
    // variables that could have given one.
    const Result nowhere = save(picture, {}, when);
    EXPECT_FALSE(nowhere.saved);
    EXPECT_NE(nowhere.message.find("neither XDG_PICTURES_DIR nor HOME"), std::string::npos)
        << nowhere.message;
}

TEST_F(ScreenshotTest, PicturesFolderThenTheDesktopsUserDirsThenHome) {
    Testing::ScopedEnv env;
    env.set("HOME", "/home/ann");
    // The test's folder holds no user-dirs.dirs yet, so once XDG_PICTURES_DIR is cleared, Pictures
    // under HOME is the answer.
    env.set("XDG_CONFIG_HOME", dir.c_str());
    env.set("XDG_PICTURES_DIR", "/data/Bilder");
    EXPECT_EQ(folder(), fs::path("/data/Bilder/Lumenfold"));
    env.set("XDG_PICTURES_DIR", nullptr);
    EXPECT_EQ(folder(), fs::path("/home/ann/Pictures/Lumenfold"));

    // As a German desktop writes it, and as a player may point it elsewhere.
    struct Case {
        const char* line;
        const char* folder;
    };
    // $HOME is expanded and leading spaces are allowed. A commented line or a relative path counts
    // as no entry, which leads back to Pictures under HOME.
    const Case cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"", "/home/ann/Bilder/Lumenfold"},
        {"  XDG_PICTURES_DIR=\"/srv/fotos\"", "/srv/fotos/Lumenfold"},
        {"# XDG_PICTURES_DIR=\"$HOME/Nope\"", "/home/ann/Pictures/Lumenfold"},
        {"XDG_PICTURES_DIR=\"relative\"", "/home/ann/Pictures/Lumenfold"},
    };
    for (const Case& c : cases) {
        // The stream is a temporary that closes at the end of this statement, so folder() reads a
        // complete file. Each round overwrites the last one.
        std::ofstream(dir / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                 "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                              << c.line << "\n";
        EXPECT_EQ(folder(), fs::path(c.folder)) << c.line;
    }
    // Without XDG_CONFIG_HOME the same file is looked for in .config under HOME.
    env.set("XDG_CONFIG_HOME", nullptr);
    env.set("HOME", (dir / "home").c_str());
    fs::create_directories(dir / "home" / ".config");
    std::ofstream(dir / "home" / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(folder(), dir / "home" / "Bilder" / "Lumenfold");
}

} // namespace
} // namespace LUM::Screenshot
