// Every file the game loads exists with the size and grid it is cut by, every
// frame it cuts holds a picture, and the generator is deterministic.

#include "actors/RoadShape.hpp"
#include "assetgen/Generator.hpp"
#include "tests/assetgen/GeneratedAssets.hpp"
#include "world/AssetFiles.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace LUM::AssetGen::Testing {
namespace {

// Expected pixel size of one picture, unsigned to match what sf::Image::getSize returns.
struct Size {
    const char* file;
    unsigned width;
    unsigned height;
};

TEST(AssetFiles, EveryPictureHasTheSizeOfItsGrid) {
    // Frames of 90 x 90 for ground and roads, 30 x 30 for the cactus,
    // 180 x 270 for the character, 32 x 32 for the HUD buttons.
    const Size sizes[] = {
        {"grass.png", 180, 180},          {"desert.png", 90, 90},           {"beach.png", 90, 180},
        {"water.png", 360, 450},          {"grasswater.png", 270, 360},     {"grasswatersh.png", 270, 360},
        {"grassdesert.png", 270, 360},    {"grassbeach.png", 270, 360},     {"beachwater.png", 1080, 270},
        {"MapMask.png", 175, 175},        {"minimapoverlay.png", 177, 177}, {"Example Chunk.png", 256, 256},
        {"tree.png", 720, 540},           {"Treecoll.png", 240, 112},       {"LUMCactus.png", 90, 180},
        {"Snake1.png", 270, 180},         {"Snake2.png", 270, 180},         {"LUMHair.png", 900, 810},
        {"LUMmancoll.png", 180, 270},     {"LUMPath.png", 720, 360},        {"LUMTorg.png", 720, 450},
        {"GUI_spritesheet.png", 512, 32}, {"GUI_new_frame.png", 600, 48},   {AssetFiles::icon, 256, 256},
        {"LUMClothes.png", 2880, 3510},   {"LUMLooks.png", 80, 24},
    };
    // EXPECT rather than ASSERT keeps the loop going, so one run lists every wrong picture. A file
    // that fails to load is also reported here, since its image stays 0 x 0.
    for (const Size& size : sizes) {
        const sf::Image image = loadPicture(size.file);
        EXPECT_EQ(image.getSize(), sf::Vector2u(size.width, size.height)) << size.file;
    }
    // No exact size is required of these three; a width above 8 only proves that a real picture
    // was loaded, because an empty image has width 0.
    for (const char* file : {"CactiColl.png", "axe.png", "arrowSilver_right.png"}) {
        EXPECT_GT(loadPicture(file).getSize().x, 8U) << file;
    }
}

// Counts the pixels in `rect` that are at least half opaque (alpha 128 or more). The rectangle
// must lie inside the picture, because getPixel does not check its coordinates.
unsigned opaqueIn(const sf::Image& image, const sf::IntRect& rect) {
    unsigned count = 0;
    for (int y = rect.top; y < rect.top + rect.height; ++y) {
        for (int x = rect.left; x < rect.left + rect.width; ++x) {
            count += image.getPixel(x, y).a >= 128;
        }
    }
    return count;
}

TEST(AssetFiles, EveryFrameTheGameCutsHoldsAPicture) {
    struct Cut {
        const char* file;
        sf::IntRect rect;
    };
    std::vector<Cut> cuts{
        // The tree's pieces and the fallen trunk.
        {"tree.png", {540, 90, 180, 180}},
        {"tree.png", {360, 180, 180, 180}},
        {"tree.png", {360, 360, 180, 180}},
        {"tree.png", {90, 360, 180, 180}},
        {"tree.png", {0, 0, 360, 270}},
        {"tree.png", {0, 270, 360, 90}},
        {"tree.png", {360, 0, 360, 90}},
        {"tree.png", {540, 270, 180, 270}},
        // Cactus stems and tops in both looks, and both arms.
        {"LUMCactus.png", {0, 30, 30, 30}},
        {"LUMCactus.png", {0, 60, 30, 30}},
        {"LUMCactus.png", {30, 30, 30, 30}},
        {"LUMCactus.png", {30, 60, 30, 30}},
        {"LUMCactus.png", {60, 30, 30, 30}},
        {"LUMCactus.png", {60, 60, 30, 30}},
        {"LUMCactus.png", {60, 120, 30, 30}},
        {"LUMCactus.png", {60, 150, 30, 30}},
    };
    // Both snake sheets are cut in a 2 x 2 block of 90-pixel cells, which ends at x = 180 of the
    // 270-pixel width.
    for (const char* snake : {"Snake1.png", "Snake2.png"}) {
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 2; ++column) {
                cuts.push_back({snake, {column * 90, row * 90, 90, 90}});
            }
        }
    }
    // Five views side by side in the top row: the last starts at 4 * 180 = 720 and ends at 900,
    // the sheet's full width. The rows below are not looked at.
    for (int view = 0; view < 5; ++view) {
        cuts.push_back({"LUMHair.png", {view * 180, 0, 180, 270}});
    }
    // Frames 0, 3, 6, 9 and 12 are left out and so may be empty. Frame 15 spans 480 to 512, the
    // end of the strip.
    for (int frame : {1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 15}) {
        cuts.push_back({"GUI_spritesheet.png", {frame * 32, 0, 32, 32}});
    }
    // The cells come from RoadShape itself, so a piece moved to another cell or sheet is followed
    // here without editing this list.
    for (unsigned piece = 0; piece < RoadShape::PieceCount; ++piece) {
        const RoadCell cell = RoadShape::pieceCell(piece);
        cuts.push_back({cell.sheet == RoadSheet::Path ? "LUMPath.png" : "LUMTorg.png",
                        {static_cast<int>(cell.column) * 90, static_cast<int>(cell.row) * 90, 90, 90}});
    }
    for (const Cut& cut : cuts) {
        const sf::Image image = loadPicture(cut.file);
        // More than one pixel in a hundred must be opaque, which tolerates thin shapes but not
        // stray dots: a 90 x 90 frame has area 8100 and needs at least 82, a 30 x 30 frame needs
        // at least 10.
        const unsigned area = static_cast<unsigned>(cut.rect.width * cut.rect.height);
        EXPECT_GT(opaqueIn(image, cut.rect), area / 100)
            << cut.file << " (" << cut.rect.left << ", " << cut.rect.top << ", " << cut.rect.width << ", "
            << cut.rect.height << ") is empty";
    }
}

TEST(AssetFiles, TheMinimapPicturesFrameARoundMapAndTheArrowPointsRight) {
    const sf::Image mask = loadPicture("MapMask.png");
    EXPECT_EQ(mask.getPixel(87, 87), sf::Color::White);
    EXPECT_EQ(mask.getPixel(87, 2), sf::Color::White);
    // (12, 12) is the telling point: it lies about 106 pixels from the centre (87, 87), outside a
    // circle of radius 87, so a square or barely rounded mask fails. Comparing with Transparent
    // demands zero in the colour channels too, not just in alpha.
    for (const auto& [x, y] : {std::pair{0, 0}, {174, 0}, {0, 174}, {174, 174}, {12, 12}}) {
        // Additive blending of the mask must leave the corners clear.
        EXPECT_EQ(mask.getPixel(x, y), sf::Color::Transparent) << x << ", " << y;
    }
    const sf::Image ring = loadPicture("minimapoverlay.png");
    // The centre and a point 58 pixels left of it must be clear, while points 85 pixels above and
    // left of it must be fully opaque, which bounds the ring from both sides.
    EXPECT_EQ(ring.getPixel(88, 88).a, 0) << "the overlay must not cover the map";
    EXPECT_EQ(ring.getPixel(30, 88).a, 0);
    EXPECT_EQ(ring.getPixel(88, 3).a, 255) << "the ring lies on the map's rim";
    EXPECT_EQ(ring.getPixel(3, 88).a, 255);

    // The arrow's tip is its narrowest opaque column and lies to the right.
    const sf::Image arrow = loadPicture("arrowSilver_right.png");
    const auto size = arrow.getSize();
    int leftmost = -1;
    int rightmost = -1;
    // Scanning column by column lets the first opaque pixel fix `leftmost` once, while each later
    // one overwrites `rightmost`.
    for (unsigned x = 0; x < size.x; ++x) {
        for (unsigned y = 0; y < size.y; ++y) {
            if (arrow.getPixel(x, y).a >= 128) {
                leftmost = leftmost < 0 ? static_cast<int>(x) : leftmost;
                rightmost = static_cast<int>(x);
            }
        }
    }
    // Stops here if nothing is opaque, since -1 would otherwise be used as a column below.
    ASSERT_GE(leftmost, 0);
    auto height = [&](int x) {
        return opaqueIn(arrow, {x, 0, 1, static_cast<int>(size.y)});
    };
    // With a left end 10 pixels high the limit is 10 / 2 + 1 = 6, so the tip may be at most 5.
    EXPECT_LT(height(rightmost), height(leftmost) / 2 + 1);
    // Samples three quarters of the way along: for columns 0 to 40 that is column 30.
    EXPECT_GT(height((leftmost + 3 * rightmost) / 4), height(leftmost)) << "the head is wider than the shaft";
}

TEST(AssetFiles, TheIconIsAShapeOnATransparentGround) {
    const sf::Image icon = loadPicture(AssetFiles::icon);
    ASSERT_EQ(icon.getSize(), sf::Vector2u(256, 256));
    for (const auto& [x, y] : {std::pair{0U, 0U}, {255U, 0U}, {0U, 255U}, {255U, 255U}}) {
        EXPECT_EQ(icon.getPixel(x, y).a, 0) << "corner " << x << ", " << y;
    }
    // Big enough to read at 32 pixels, and not a filled square.
    const unsigned opaque = opaqueIn(icon, {0, 0, 256, 256});
    // Multiplying before dividing keeps the integer arithmetic meaningful, as 4 / 10 alone would
    // be 0. The bounds are 26214 and 58982 of 65536 pixels.
    EXPECT_GT(opaque, 256U * 256 * 4 / 10);
    EXPECT_LT(opaque, 256U * 256 * 9 / 10);
}

// Reads a whole file as raw bytes. One that cannot be opened gives an empty string, so it differs
// from any file with content.
std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AssetGenerator, TheSameSourceGivesTheSameBytes) {
    // The process id keeps test processes running at the same time out of each other's folders.
    const auto again =
        std::filesystem::temp_directory_path() / ("lumenfold-again-" + std::to_string(::getpid()));
    std::ostringstream quiet;
    Generator(again.string(), quiet).run();
    unsigned compared = 0;
    // Walks the fresh folder, so extra files lying only in the shared asset folder are neither
    // compared nor counted.
    for (const auto& entry : std::filesystem::directory_iterator(again)) {
        const auto name = entry.path().filename();
        // Comparing inside EXPECT_TRUE keeps a failure from printing both binary files in full.
        EXPECT_TRUE(contents(entry.path()) == contents(std::filesystem::path(assetDir()) / name))
            << name << " differs between two runs";
        ++compared;
    }
    std::filesystem::remove_all(again);
    EXPECT_EQ(compared, 46U)
        << "30 pictures, man.anim, the character atlas and its index, two tracks and 11 sound "
           "effects";
}

TEST(AssetGenerator, AFolderThatCannotBeMadeIsNamedInTheError) {
    std::ostringstream quiet;
    // /proc is the kernel's own file system, where not even root can create a folder.
    Generator generator("/proc/lumenfold-cannot-be-here", quiet);
    try {
        generator.run();
        // Reached only when run() returns normally. An exception not derived from
        // std::runtime_error passes the catch and fails the test as well.
        FAIL() << "the generator claimed success";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("/proc/lumenfold-cannot-be-here"), std::string::npos)
            << error.what();
    }
}

} // namespace
} // namespace LUM::AssetGen::Testing
