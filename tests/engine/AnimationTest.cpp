/*
 * Loads small JSON animation files from disk and checks frame timing, looping, what is applied to
 * a sprite and how bad input is refused. The fixture makes a fresh directory with a 60 by 40
 * picture for each test, and write puts the JSON beside it and returns the path to load. The tests
 * of good input share one description, whose three Walk frames exactly fill the picture's width.
 * The refusal test feeds in broken descriptions, each in both picture modes, and reads the reason
 * from standard error.
 */
#include "engine/Animation.hpp"

#include "tests/engine/GraphicsContext.hpp"

#include <SFML/Graphics/Image.hpp>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A small animation file beside its picture, written fresh per test; textures need a display.
class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        LumenfoldTest::holdGraphicsContext();
        // The process id keeps test processes that run at the same time out of each other's
        // directory. Tests within one process reuse the name, which works because TearDown removes
        // the directory after each.
        dir = fs::temp_directory_path() / ("lumenfold-anim-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        sf::Image image;
        image.create(60, 40, sf::Color::Blue);
        ASSERT_TRUE(image.saveToFile((dir / "walker.png").string()));
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string write(const std::string& text) {
        const std::string path = (dir / "walker.anim").string();
        // The stream is a temporary, so the file is flushed and closed when this statement ends,
        // before a caller can load it. A second call replaces the earlier text.
        std::ofstream(path) << text;
        return path;
    }

    fs::path dir;
};

const char* const walker = R"({
  "texture": "walker.png",
  "animations": {
    "Idle": {"secondsPerFrame": 1.0, "frames": [[0, 0, 20, 40]]},
    "Walk": {"secondsPerFrame": 0.25, "frames": [[0, 0, 20, 40], [20, 0, 20, 40], [40, 0, 20, 40]]}
  }
})";

TEST_F(AnimationTest, AdvancesThroughItsFramesAndLoops) {
    Vesk::Animation animation;
    // Loaded from another working directory: the picture is found beside the animation file.
    ASSERT_TRUE(animation.loadFromFile(write(walker)));
    // Walk changes frame every 0.25 s and repeats after 0.75 s. The steps add up to 0.2, 0.3, 0.4,
    // 0.65 and 0.9 s, and the last wraps to 0.15 s, back in frame 0.
    const std::size_t expected[] = {0, 1, 1, 2, 0};
    const float steps[] = {0.2f, 0.1f, 0.1f, 0.25f, 0.25f};
    for (int i = 0; i < 5; ++i) {
        animation.update("Walk", steps[i]);
        EXPECT_EQ(animation.getFrame("Walk"), expected[i]) << "after step " << i;
    }
    EXPECT_EQ(animation.getFrame("Idle"), 0u) << "each sequence keeps its own clock";
    // The added 750 s are exactly 1000 loops. The other 0.3 s join the 0.15 s already on the
    // clock, and 0.45 s falls in frame 1.
    animation.update("Walk", 0.25f * 3000 + 0.3f);
    EXPECT_EQ(animation.getFrame("Walk"), 1u) << "a long pause skips whole loops";

    sf::Sprite sprite;
    animation.apply("Walk", sprite);
    EXPECT_EQ(sprite.getTexture(), animation.getTexture());
    EXPECT_EQ(sprite.getTextureRect(), sf::IntRect(20, 0, 20, 40));
    // An unknown sequence name must leave the sprite as the previous call set it.
    animation.apply("Nothing", sprite);
    EXPECT_EQ(sprite.getTextureRect(), sf::IntRect(20, 0, 20, 40));
}

TEST_F(AnimationTest, SizeOnlyKeepsTheFramesAndThePicturesPathButNoTexture) {
    Vesk::Animation animation;
    ASSERT_TRUE(animation.loadFromFile(write(walker), Vesk::Animation::Picture::SizeOnly));
    EXPECT_EQ(animation.getTexture(), nullptr);
    // This compares the files on disk, not the spelling of the paths, so a differently written
    // path to the same picture passes.
    EXPECT_TRUE(fs::equivalent(animation.getPicturePath(), dir / "walker.png"));
    ASSERT_NE(animation.getSequence("Walk"), nullptr);
    EXPECT_EQ(animation.getSequence("Walk")->frames.at(2), sf::IntRect(40, 0, 20, 40));
    EXPECT_EQ(animation.getSequences().size(), 2u);
}

TEST_F(AnimationTest, RefusesBrokenFilesNamingTheFileAndTheValue) {
    struct Case {
        const char* text;
        // Text that the error message must contain, besides the path of the animation file.
        const char* named;
    };
    // In the frame [50,0,20,40] the right edge would be at 70, beyond the 60 pixel wide picture,
    // whereas the good Walk frame that ends at exactly 60 is accepted.
    const Case cases[] = {
        {R"({"texture": "walker.png", "animations": )", "not valid JSON"},
        {R"({"animations": {"Idle": {"secondsPerFrame": 1, "frames": [[0, 0, 20, 40]]}}})", "\"texture\""},
        {R"({"texture": "absent.png", "animations": {"Idle": {"secondsPerFrame": 1, "frames": [[0,0,1,1]]}}})",
         "absent.png"},
        {R"({"texture": "walker.png", "animations": {"Idle": {"secondsPerFrame": 1, "frames": []}}})",
         "Idle"},
        {R"({"texture": "walker.png", "animations": {"Idle": {"secondsPerFrame": 0, "frames": [[0,0,1,1]]}}})",
         "secondsPerFrame"},
        {R"({"texture": "walker.png", "animations": {"Run": {"secondsPerFrame": 1, "frames": [[50,0,20,40]]}}})",
         "[50,0,20,40]"},
        {R"({"texture": "walker.png", "animations": {"Run": {"secondsPerFrame": 1, "frames": [[0,0,0,40]]}}})",
         "Run"},
        {R"({"texture": "walker.png", "animations": {"Run": {"secondsPerFrame": 1, "frames": [[0,0,20]]}}})",
         "[0,0,20]"},
    };
    // Whether the picture is kept or only its size read, the frames are checked against it.
    for (const auto keep : {Vesk::Animation::Picture::Texture, Vesk::Animation::Picture::SizeOnly})
        for (const Case& c : cases) {
            Vesk::Animation animation;
            const std::string path = write(c.text);
            ::testing::internal::CaptureStderr();
            EXPECT_FALSE(animation.loadFromFile(path, keep)) << c.text;
            const std::string error = ::testing::internal::GetCapturedStderr();
            EXPECT_NE(error.find(path), std::string::npos) << error;
            EXPECT_NE(error.find(c.named), std::string::npos) << error << " should name " << c.named;
            // Several cases define Idle, and a refused file must not leave it behind half loaded.
            EXPECT_FALSE(animation.has("Idle"));
        }
    Vesk::Animation missing;
    ::testing::internal::CaptureStderr();
    // Nothing writes this file, so here the load fails for want of a file, not because of its
    // contents.
    EXPECT_FALSE(missing.loadFromFile((dir / "nowhere.anim").string()));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("nowhere.anim"), std::string::npos);
}

} // namespace
