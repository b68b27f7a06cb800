// The game's sound effects as the engine's sound service is asked for them: which effect, from where,
// how loud and from which side. The service keeps a record of its requests, so no device is needed
// (sound goes to OpenAL's null device here).

#include "actors/Snake.hpp"
#include "actors/Tree.hpp"
#include "actors/Woody.hpp"
#include "engine/Engine.hpp"
#include "engine/MusicPlayer.hpp"
#include "engine/SoundEffects.hpp"
#include "tests/actors/ActorTestWorld.hpp"
#include "world/AssetFiles.hpp"

#include <SFML/System/Err.hpp>
#include <algorithm>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace LUM {
namespace {

using Testing::ActorTestWorld;
using Vesk::SoundEffects;

class SoundTest : public ::testing::Test {
protected:
    // The effects named `file` that were asked for, oldest first.
    std::vector<SoundEffects::Played> played(const char* file) const {
        std::vector<SoundEffects::Played> found;
        for (const auto& request : sounds.getRecord()) {
            if (request.file == file) {
                found.push_back(request);
            }
        }
        return found;
    }

    ActorTestWorld world;
    Vesk::Engine engine{world.es, 255};
    SoundEffects& sounds = engine.getSounds();
};

TEST_F(SoundTest, ChoppingStrikesTheAxeAtEachStrokeThenTheTreeCracksAndItsLogThuds) {
    const Vesk::Math::Vector2 foot(3000, 3000);
    const sf::FloatRect onScreen(2600, 2400, 800, 600);
    world.addPlayer({foot.x + 100, foot.y});
    sounds.setListener({foot.x + 100, foot.y});
    auto& tree = world.plant<Tree>("LUM.Tree", foot);
    world.draw(onScreen);
    ASSERT_TRUE(world.click({3000, 2950}, false));

    // One stroke at once and one every 0.75 s: three in the first 1.6 s.
    for (int i = 0; i < 53; ++i) {
        world.update();
    }
    const auto strokes = played(AssetFiles::chopSound);
    ASSERT_EQ(strokes.size(), 3u);
    for (const auto& stroke : strokes) {
        EXPECT_TRUE(stroke.placed);
        EXPECT_EQ(stroke.at, foot);
        EXPECT_EQ(stroke.volume, 1.0f);
        EXPECT_LT(stroke.pan, 0.0f) << "the tree stands to the listener's left";
    }
    EXPECT_TRUE(played(AssetFiles::treeCrackSound).empty());

    for (int i = 0; i < 33 * 15 && !tree.isFelled(); ++i) {
        world.update();
        world.draw(onScreen);
    }
    ASSERT_TRUE(tree.isFelled());
    EXPECT_EQ(played(AssetFiles::chopSound).size(), 20u);
    ASSERT_EQ(played(AssetFiles::treeCrackSound).size(), 1u);
    EXPECT_EQ(played(AssetFiles::treeCrackSound)[0].at, foot);

    // The log tips over and lands once.
    EXPECT_TRUE(played(AssetFiles::treeThudSound).empty());
    for (int i = 0; i < 200; ++i) {
        world.update();
        world.draw(onScreen);
    }
    EXPECT_EQ(played(AssetFiles::treeThudSound).size(), 1u);
}

TEST_F(SoundTest, ASnakeNearbyHissesNowAndThenAndAFarOneNever) {
    auto& player = world.addPlayer({500, 500});
    auto& snake = world.plant<Snake>("LUM.Snake", {600, 500});
    for (int i = 0; i < 33 * 10; ++i) {
        // The player keeps close to the crawling snake.
        player.position =
            Vesk::Math::Vector2(snake.getPhysical()->getPosition()) + Vesk::Math::Vector2(100, 0);
        world.update();
    }
    // At once, then after six quiet seconds: not at every update.
    EXPECT_EQ(played(AssetFiles::hissSound).size(), 2u);

    sounds.clearRecord();
    player.position = {5000, 5000};
    for (int i = 0; i < 33 * 10; ++i) {
        world.update();
    }
    EXPECT_TRUE(played(AssetFiles::hissSound).empty());
}

TEST_F(SoundTest, DistanceSoftensAndDirectionPans) {
    struct Case {
        Vesk::Math::Vector2 offset;
        float volume;
        float pan;
    };
    for (const Case c :
         {Case{{0, 0}, 1, 0}, Case{{0, -200}, 1, 0}, Case{{900, 0}, 0.5f, 1},
          Case{{-400, 0}, 1 - 200.0f / 1400.0f, -0.5f}, Case{{0, 1600}, 0, 0}, Case{{-5000, 0}, 0, -1}}) {
        EXPECT_NEAR(SoundEffects::loudness(c.offset), c.volume, 1e-5f) << c.offset.x << "," << c.offset.y;
        EXPECT_NEAR(SoundEffects::panning(c.offset), c.pan, 1e-5f) << c.offset.x << "," << c.offset.y;
    }
    sounds.setListener({1000, 1000});
    sounds.play(AssetFiles::roadSound, {1900, 1000});
    sounds.playFlat(AssetFiles::chatSound);
    ASSERT_EQ(sounds.getRecord().size(), 2u);
    EXPECT_NEAR(sounds.getRecord()[0].volume, 0.5f, 1e-5f);
    EXPECT_EQ(sounds.getRecord()[0].pan, 1.0f);
    EXPECT_FALSE(sounds.getRecord()[1].placed);
    EXPECT_EQ(sounds.getRecord()[1].volume, 1.0f);
}

TEST_F(SoundTest, TheEffectsVolumeScalesAndMuteSilencesMusicAndEffects) {
    sounds.setVolume(0.25f);
    sounds.playFlat(AssetFiles::chatSound);
    engine.setMuted(true);
    EXPECT_TRUE(engine.isMuted());
    EXPECT_TRUE(sounds.isMuted());
    sounds.playFlat(AssetFiles::chatSound);
    engine.setMuted(false);
    sounds.playFlat(AssetFiles::chatSound);
    const auto blips = played(AssetFiles::chatSound);
    ASSERT_EQ(blips.size(), 3u);
    EXPECT_EQ(blips[0].volume, 0.25f);
    EXPECT_EQ(blips[1].volume, 0.0f);
    EXPECT_EQ(blips[2].volume, 0.25f);

    sounds.setVolume(7.0f);
    EXPECT_EQ(sounds.getVolume(), 1.0f);
    engine.getMusic().setVolumeScale(-1.0f);
    EXPECT_EQ(engine.getMusic().getVolumeScale(), 0.0f);
}

TEST_F(SoundTest, AMissingFileAndAnUnknownNameOnlyWarn) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(sounds.add("absent.ogg"));
    sounds.playFlat("absent.ogg");
    sounds.playFlat("absent.ogg");
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(warnings, testing::HasSubstr("\"absent.ogg\" could not be loaded"));
    EXPECT_THAT(warnings, testing::HasSubstr("\"absent.ogg\" was never added"));
    EXPECT_THAT(warnings, testing::Not(testing::ContainsRegex("never added.*\n.*never added")));
    EXPECT_FALSE(sounds.has("absent.ogg"));
}

} // namespace

// Once the audio library has said its device did not open, no effect is loaded (each would only add
// the library's own errors), effects are still asked for (and recorded) but nothing plays, and that is
// said once.
TEST(SoundEffectsDevice, WithoutASoundDeviceNothingPlaysAndThatIsSaidOnce) {
    const char* assets = std::getenv("LUMENFOLD_ASSET_DIR");
    ASSERT_NE(assets, nullptr);
    const std::string chop = std::string(assets) + "/" + AssetFiles::chopSound;
    EXPECT_EXIT(
        {
            Vesk::SoundEffects sounds;
            Vesk::MusicPlayer music;
            sf::err() << "Failed to open the audio device" << std::endl;
            const bool added = sounds.add(chop);
            (void)music.play("grass.ogg", 1.0f, true); // music and effects together say it once
            sounds.playFlat(AssetFiles::chatSound);
            sounds.play(chop, {0, 0});
            std::_Exit(!added && Vesk::MusicPlayer::isDeviceMissing() && sounds.getRecord().size() == 2 ? 0
                                                                                                        : 1);
        },
        testing::ExitedWithCode(0),
        testing::AllOf(testing::HasSubstr("No sound device could be opened: the game runs without sound\n"),
                       testing::Not(testing::ContainsRegex("without sound.*without sound")),
                       testing::Not(testing::HasSubstr("audio device")),
                       testing::Not(testing::HasSubstr("could not be loaded"))));
}

TEST(SoundEffectsFiles, EveryEffectTheGameLoadsOpens) {
    const char* assets = std::getenv("LUMENFOLD_ASSET_DIR");
    ASSERT_NE(assets, nullptr);
    Vesk::SoundEffects sounds;
    for (const char* effect : AssetFiles::soundEffects) {
        EXPECT_TRUE(sounds.add(std::string(assets) + "/" + effect)) << effect;
    }
}

// Decoded ahead on their own thread, the effects are added from their samples; a file that did not
// open there is still loaded, and reported, by adding it.
TEST(SoundEffectsFiles, EffectsDecodedAheadAddAndAMissingOneStillWarns) {
    const char* assets = std::getenv("LUMENFOLD_ASSET_DIR");
    ASSERT_NE(assets, nullptr);
    std::vector<std::string> files;
    for (const char* effect : AssetFiles::soundEffects) {
        files.push_back(std::string(assets) + "/" + effect);
    }
    Vesk::SoundEffects sounds;
    sounds.decodeAhead(files);
    sounds.decodeAhead({"absent.ogg"}); // a second call while the first decodes is left alone
    for (const std::string& file : files) {
        EXPECT_TRUE(sounds.add(file)) << file;
        EXPECT_TRUE(sounds.has(file)) << file;
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(sounds.add("absent.ogg"));
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::HasSubstr("\"absent.ogg\" could not be loaded"));
}

} // namespace LUM
