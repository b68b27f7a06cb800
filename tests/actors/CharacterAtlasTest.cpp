// The character atlas: each frame of each picture cut to what it paints, found again by the frame it
// came from, its pixels the source's own.

#include "actors/CharacterAtlas.hpp"

#include "tests/engine/GraphicsContext.hpp"
#include "world/CharacterPacker.hpp"

#include <SFML/Graphics/Image.hpp>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace LUM {
namespace {

namespace fs = std::filesystem;
using Layer = CharacterAtlas::Layer;

// Two 20 x 20 body frames side by side; the first paints a 4 x 5 block, the second nothing. The clothes
// picture is twice as wide: the shirt over the body's frames, the trousers to their right.
class CharacterAtlasTest : public ::testing::Test {
protected:
    // Runs before each test, so every test starts from freshly written pictures and its own
    // `sources`. The process id in the folder's name keeps test processes running at the same time
    // from overwriting each other's files.
    void SetUp() override {
        LumenfoldTest::holdGraphicsContext();
        dir = fs::temp_directory_path() / ("lumenfold-atlas-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        sf::Image body;
        body.create(40, 20, sf::Color::Transparent);
        paint(body, {5, 10, 4, 5}, sf::Color::Red);
        ASSERT_TRUE(body.saveToFile(path("body.png")));
        sf::Image clothes;
        clothes.create(80, 20, sf::Color::Transparent);
        paint(clothes, {6, 9, 2, 2}, sf::Color::Green);          // shirt, first frame
        // 40 skips the shirt half of the picture, 20 the first trouser frame, and 1 is the offset
        // inside the second frame, so the atlas should report the block at (1, 2) of that frame.
        paint(clothes, {40 + 20 + 1, 2, 3, 1}, sf::Color::Blue); // trousers, second frame
        ASSERT_TRUE(clothes.saveToFile(path("clothes.png")));
        sf::Image hair;
        hair.create(40, 20, sf::Color::Transparent);
        // 30 is 20 for the second cell plus 10 inside it.
        paint(hair, {30, 0, 1, 1}, sf::Color::Yellow);
        ASSERT_TRUE(hair.saveToFile(path("hair.png")));
        sources.bodyPicture = path("body.png");
        // The first frame is listed twice on purpose of coverage: a repeated rectangle must still
        // be found as one ordinary piece.
        sources.bodyFrames = {first, second, first};
        sources.clothesPicture = path("clothes.png");
        sources.hairPicture = path("hair.png");
        // Two columns and one row cut the 40 x 20 hair picture into the same 20 x 20 cells as the
        // body's frames.
        sources.hairColumns = 2;
        sources.hairRows = 1;
    }
    // Removes the whole folder, so pictures that a test adds to it need no cleanup of their own.
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const char* name) const { return (dir / name).string(); }
    // Fills the rectangle, right and bottom edges excluded. It must lie inside the image, since
    // sf::Image::setPixel does not check its coordinates.
    static void paint(sf::Image& image, sf::IntRect rect, sf::Color colour) {
        for (int y = rect.top; y < rect.top + rect.height; ++y) {
            for (int x = rect.left; x < rect.left + rect.width; ++x) {
                image.setPixel(static_cast<unsigned>(x), static_cast<unsigned>(y), colour);
            }
        }
    }

    fs::path dir;
    CharacterAtlas::Sources sources;
    const sf::IntRect first{0, 0, 20, 20};
    const sf::IntRect second{20, 0, 20, 20};
};

// Looks each painted block up by layer and source frame, then compares its offset, size and
// pixels. Where the packer put the piece is left open: the pixels are read from wherever the piece
// says it lies.
TEST_F(CharacterAtlasTest, EachFrameIsCutToWhatItPaintsAndKeepsItsPixels) {
    const CharacterAtlas atlas(sources);
    // Copied back from the graphics card once, ahead of the loops, because sf::Texture gives no
    // access to single pixels.
    const sf::Image pixels = atlas.getTexture().copyToImage();
    struct Case {
        Layer layer;
        sf::IntRect frame;
        sf::IntRect painted; // in the frame's own coordinates
        sf::Color colour;
    };
    const Case cases[] = {
        {Layer::Body, first, {5, 10, 4, 5}, sf::Color::Red},
        {Layer::Shirt, first, {6, 9, 2, 2}, sf::Color::Green},
        {Layer::Trousers, second, {1, 2, 3, 1}, sf::Color::Blue},
        {Layer::Hair, second, {10, 0, 1, 1}, sf::Color::Yellow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.layer));
        const CharacterAtlas::Piece* piece = atlas.find(c.layer, c.frame);
        // Must stop the test here, as the lines below dereference the piece.
        ASSERT_NE(piece, nullptr);
        // The offset is what puts a trimmed piece back in its place: the body's block starts at
        // (5, 10) of its 20 x 20 frame, so it is drawn that far from the frame's corner.
        EXPECT_EQ(piece->offset, sf::Vector2i(c.painted.left, c.painted.top));
        EXPECT_EQ(piece->atlas.width, c.painted.width);
        EXPECT_EQ(piece->atlas.height, c.painted.height);
        for (int y = 0; y < piece->atlas.height; ++y) {
            for (int x = 0; x < piece->atlas.width; ++x) {
                EXPECT_EQ(pixels.getPixel(static_cast<unsigned>(piece->atlas.left + x),
                                          static_cast<unsigned>(piece->atlas.top + y)),
                          c.colour);
            }
        }
    }
    // The hair's grid, a style past the last one drawn as the last.
    EXPECT_EQ(atlas.getHairFrame(1, 0), second);
    // The grid has one row, so style 5 falls back to row 0, while column 1 still gives x = 20.
    EXPECT_EQ(atlas.getHairFrame(1, 5), second);
    // Nothing painted, a frame nobody named, a picture that is not there: nothing to draw.
    EXPECT_EQ(atlas.find(Layer::Body, second), nullptr);
    EXPECT_EQ(atlas.find(Layer::Shirt, second), nullptr);
    EXPECT_EQ(atlas.find(Layer::Body, {0, 0, 10, 10}), nullptr);
    // SetUp names no shadow picture, so the lookup gives null and the shadow's frame is the empty
    // rectangle.
    EXPECT_EQ(atlas.find(Layer::Shadow, first), nullptr);
    EXPECT_EQ(atlas.getShadowFrame(), sf::IntRect());
}

TEST_F(CharacterAtlasTest, ClothesThatDoNotFitTheBodyAreLeftOutAndTheAtlasIsShared) {
    sf::Image narrow;
    // As wide as the body instead of twice as wide. It is solid white, so a missing shirt below
    // can only come from the size and not from a frame with nothing painted.
    narrow.create(40, 20, sf::Color::White);
    ASSERT_TRUE(narrow.saveToFile(path("narrow.png")));
    sources.clothesPicture = path("narrow.png");
    const auto atlas = CharacterAtlas::forSources(sources);
    EXPECT_NE(atlas->find(Layer::Body, first), nullptr);
    EXPECT_EQ(atlas->find(Layer::Shirt, first), nullptr);
    EXPECT_EQ(CharacterAtlas::forSources(sources), atlas) << "one atlas while it is held";
    sources.clothesPicture = path("clothes.png");
    // `atlas` is still held at this point, so the new atlas cannot turn up at the same address and
    // compare equal by chance.
    EXPECT_NE(CharacterAtlas::forSources(sources), atlas) << "other pictures make another";
}

// The atlas packed ahead draws what cutting the pictures draws; one packed for other frames, or missing,
// is said to be so, naming the file, and the pictures are cut instead.
TEST_F(CharacterAtlasTest, APackedAtlasDrawsTheSameAndOneThatCannotServeIsCutAgain) {
    sf::Image body, clothes, hair;
    ASSERT_TRUE(body.loadFromFile(sources.bodyPicture));
    ASSERT_TRUE(clothes.loadFromFile(sources.clothesPicture));
    ASSERT_TRUE(hair.loadFromFile(sources.hairPicture));
    CharacterPacker::Pictures pictures;
    // The pictures are passed by pointer, so the three images must outlive the call to pack.
    pictures.body = &body;
    pictures.bodyFrames = sources.bodyFrames;
    pictures.clothes = &clothes;
    pictures.hair = &hair;
    pictures.hairColumns = sources.hairColumns;
    pictures.hairRows = sources.hairRows;
    sf::Image packed;
    const CharacterIndex index = CharacterPacker::pack(pictures, 4096, packed);
    ASSERT_TRUE(packed.saveToFile(path("atlas.png")));
    index.save(path("atlas.index"));

    // Copied before `sources` gets its packed paths, so both variants have to be given theirs
    // separately.
    CharacterAtlas::Sources otherFrames = sources;
    otherFrames.bodyFrames = {first};
    CharacterAtlas::Sources missing = sources;
    missing.packedPicture = path("none.png");
    missing.packedIndex = path("atlas.index");
    struct Case {
        const char* what;
        CharacterAtlas::Sources sources;
        const char* said; // the file named on stderr; null when the packed atlas serves
    };
    sources.packedPicture = path("atlas.png");
    sources.packedIndex = path("atlas.index");
    // Picture and index are both readable here; only the frame list differs, {first} against the
    // three entries packed. That is why the index is the file expected in the message.
    otherFrames.packedPicture = sources.packedPicture;
    otherFrames.packedIndex = sources.packedIndex;
    const Case cases[] = {
        {"packed for these frames", sources, nullptr},
        {"packed for other frames", otherFrames, "atlas.index"},
        {"its picture missing", missing, "none.png"},
    };
    // Each case builds the atlas as configured and a second one cut straight from the pictures,
    // and then compares the two piece by piece. A fallback therefore has to draw the same as a
    // packed atlas that serves.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::testing::internal::CaptureStderr();
        // Only this construction happens while stderr is captured, so the text read back belongs
        // to it alone.
        const CharacterAtlas atlas(c.sources);
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (c.said == nullptr) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(path(c.said)), std::string::npos) << said;
            EXPECT_NE(said.find("cutting the character atlas from its pictures"), std::string::npos) << said;
        }
        // With both packed paths cleared the atlas is cut from the pictures, using the same body
        // frames as the case under test.
        CharacterAtlas::Sources unpacked = c.sources;
        unpacked.packedPicture.clear();
        unpacked.packedIndex.clear();
        const CharacterAtlas cut(unpacked);
        const sf::Image cutPixels = cut.getTexture().copyToImage();
        const sf::Image pixels = atlas.getTexture().copyToImage();
        for (const Layer layer : {Layer::Body, Layer::Shirt, Layer::Trousers, Layer::Hair}) {
            for (const sf::IntRect& frame : {first, second}) {
                const CharacterAtlas::Piece* expected = cut.find(layer, frame);
                const CharacterAtlas::Piece* piece = atlas.find(layer, frame);
                // Both atlases must agree on which frames are empty. The second body frame paints
                // nothing, so there both give null and the loop moves on.
                ASSERT_EQ(piece == nullptr, expected == nullptr);
                if (piece == nullptr) {
                    continue;
                }
                EXPECT_EQ(piece->offset, expected->offset);
                // Sizes are asserted before the pixel loop, which uses one width and height to
                // read both pieces.
                ASSERT_EQ(piece->atlas.width, expected->atlas.width);
                ASSERT_EQ(piece->atlas.height, expected->atlas.height);
                for (int y = 0; y < piece->atlas.height; ++y) {
                    for (int x = 0; x < piece->atlas.width; ++x) {
                        // Each side is read from its own piece's corner, because the two atlases
                        // may place the same piece differently.
                        EXPECT_EQ(pixels.getPixel(static_cast<unsigned>(piece->atlas.left + x),
                                                  static_cast<unsigned>(piece->atlas.top + y)),
                                  cutPixels.getPixel(static_cast<unsigned>(expected->atlas.left + x),
                                                     static_cast<unsigned>(expected->atlas.top + y)));
                    }
                }
            }
        }
        // The hair grid has to come out the same whether the atlas was loaded or cut.
        EXPECT_EQ(atlas.getHairFrame(1, 0), cut.getHairFrame(1, 0));
    }
}

} // namespace
} // namespace LUM
