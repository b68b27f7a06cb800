// The character atlas index: packed from pictures, written and read back whole; a file that is missing,
// cut short, damaged or describes pieces outside its atlas refused with its name and the fault.

#include "world/CharacterIndex.hpp"

#include "world/CharacterPacker.hpp"

#include <SFML/Graphics/Image.hpp>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace LUM {
namespace {

namespace fs = std::filesystem;

// Builds tiny pictures with a few opaque pixels at known places, so the packed pieces can be
// worked out by hand. `pictures` only points at the image members, so those must stay alive and in
// place for as long as a test packs from it.
class CharacterIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run side by side out of each other's files.
        dir = fs::temp_directory_path() / ("lumenfold-index-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        body.create(40, 20, sf::Color::Transparent);
        // The two red pixels span columns 5 to 8 and rows 10 to 14, so the trimmed piece is 4 by 5
        // at offset (5, 10).
        body.setPixel(5, 10, sf::Color::Red);
        body.setPixel(8, 14, sf::Color::Red);
        clothes.create(80, 20, sf::Color::Transparent);
        clothes.setPixel(61, 2, sf::Color::Blue);
        hair.create(40, 20, sf::Color::Transparent);
        // With two columns a hair frame is 20 wide, so x = 30 falls in the second one and the
        // first stays empty.
        hair.setPixel(30, 0, sf::Color::Yellow);
        shadow.create(6, 3, sf::Color::Black);
        pictures.body = &body;
        // One frame appears twice and the leftmost is not first; the packed index must list each
        // frame once, from left to right.
        pictures.bodyFrames = {{20, 0, 20, 20}, {0, 0, 20, 20}, {20, 0, 20, 20}};
        pictures.clothes = &clothes;
        pictures.hair = &hair;
        pictures.hairColumns = 2;
        pictures.shadow = &shadow;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const char* name) const { return (dir / name).string(); }
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything loads it.
    static void write(const std::string& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }

    fs::path dir;
    sf::Image body, clothes, hair, shadow;
    CharacterPacker::Pictures pictures;
};

TEST_F(CharacterIndexTest, WhatIsPackedIsReadBackWhole) {
    sf::Image atlas;
    const CharacterIndex packed = CharacterPacker::pack(pictures, 4096, atlas);
    ASSERT_EQ(packed.entries.size(), 4U)
        << "the body's first frame, the trousers of its second, a hair frame "
           "and the shadow paint";
    EXPECT_EQ(packed.atlasSize, atlas.getSize());
    EXPECT_EQ(packed.bodyFrames, (std::vector<sf::IntRect>{{0, 0, 20, 20}, {20, 0, 20, 20}}));
    const CharacterIndex::Piece* piece = packed.find(CharacterLayer::Body, {0, 0, 20, 20});
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->offset, sf::Vector2i(5, 10));
    EXPECT_EQ(piece->atlas.width, 4);
    EXPECT_EQ(piece->atlas.height, 5);
    EXPECT_EQ(
        atlas.getPixel(static_cast<unsigned>(piece->atlas.left), static_cast<unsigned>(piece->atlas.top)),
        sf::Color::Red);

    packed.save(path("atlas.index"));
    EXPECT_EQ(CharacterIndex::load(path("atlas.index")), packed);
}

TEST_F(CharacterIndexTest, AFileThatCannotBeTrustedIsRefusedWithItsNameAndTheFault) {
    sf::Image atlas;
    const CharacterIndex packed = CharacterPacker::pack(pictures, 4096, atlas);
    packed.save(path("good.index"));
    const std::string good = read(path("good.index"));
    // Moves one piece to the first column past the atlas's right edge. The change goes through
    // save like any other index, so the file is well formed and only the bounds are wrong.
    CharacterIndex outside = packed;
    outside.entries.front().piece.atlas.left = static_cast<int>(packed.atlasSize.x);
    outside.save(path("outside.index"));
    // One bit changes in the middle byte while the length stays the same, so checking the size
    // alone would not catch it.
    std::string flipped = good;
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x10);
    // Only this byte differs from the good file, and the refusal must name the version it found
    // there.
    std::string otherVersion = good;
    otherVersion[8] = 9;

    struct Case {
        const char* what;
        std::string bytes; // written to the file, unless `keep`
        bool keep;
        const char* fault;
    };
    const Case cases[] = {
        {"empty", "", false, "not a character atlas index"},
        {"another kind of file", "\x89PNG\r\n\x1a\n0000", false, "not a character atlas index"},
        {"only the signature", good.substr(0, 10), false, "ends early"},
        {"cut in half", good.substr(0, good.size() / 2), false, "damaged or cut short"},
        {"its last byte lost", good.substr(0, good.size() - 1), false, "damaged or cut short"},
        {"a bit flipped", flipped, false, "damaged"},
        {"another version", otherVersion, false, "version 9"},
        {"a piece outside the atlas", "", true, "outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = c.keep ? path("outside.index") : path("bad.index");
        if (!c.keep) {
            write(file, c.bytes);
        }
        try {
            (void)CharacterIndex::load(file);
            // ADD_FAILURE records the fault without leaving the test, so one accepted file does
            // not keep the remaining cases from running.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(file), std::string::npos) << message;
            EXPECT_NE(message.find(c.fault), std::string::npos) << message;
        }
    }
    EXPECT_THROW((void)CharacterIndex::load(path("missing.index")), std::runtime_error);
}

} // namespace
} // namespace LUM
