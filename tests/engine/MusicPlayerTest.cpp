/*
 * Plays short generated tracks and checks which one is current, which one is fading out and what
 * is reported when something is missing. Tracks are added first and then played by the same path;
 * `update` moves a fade forward by the seconds it is given, so the tests need not wait in real
 * time. The case without a sound device runs in a child process, where its output and exit code
 * can be examined.
 */
#include "engine/MusicPlayer.hpp"

#include <SFML/Audio/OutputSoundFile.hpp>
#include <SFML/System/Err.hpp>
#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Two short tracks written per test; sound plays on OpenAL's null device (ALSOFT_DRIVERS=null).
class MusicPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test programs running at the same time out of each other's
        // files.
        dir = fs::temp_directory_path() / ("lumenfold-music-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        for (const char* name : {"grass.wav", "sand.wav"}) {
            // Made anew for each track: its destructor closes the file, so the sound is complete
            // before a test opens it.
            sf::OutputSoundFile file;
            ASSERT_TRUE(file.openFromFile((dir / name).string(), 22050, 1));
            // One second of sound: 22050 samples at 22050 a second on one channel.
            std::vector<sf::Int16> samples(22050, 1000);
            file.write(samples.data(), samples.size());
        }
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string track(const char* name) const { return (dir / name).string(); }

    fs::path dir;
};

TEST_F(MusicPlayerTest, PlayingAnotherTrackFadesTheFirstOutOverAboutASecond) {
    Vesk::MusicPlayer music;
    ASSERT_TRUE(music.add(track("grass.wav")));
    ASSERT_TRUE(music.add(track("sand.wav")));
    EXPECT_TRUE(music.play(track("grass.wav"), 0.75f, true));
    EXPECT_EQ(music.getFading(), "");
    EXPECT_TRUE(music.play(track("sand.wav"), 0.75f, true));
    EXPECT_EQ(music.getCurrent(), track("sand.wav"));
    EXPECT_EQ(music.getFading(), track("grass.wav"));
    // Half a second is not enough to end the fade; the 0.6 below brings the total to 1.1 seconds,
    // past its end.
    music.update(0.5f);
    EXPECT_EQ(music.getFading(), track("grass.wav"));
    music.update(0.6f);
    EXPECT_EQ(music.getFading(), "");

    // The track is the same and only the volume differs, so the music must go on without a fade.
    EXPECT_TRUE(music.play(track("sand.wav"), 0.5f, true));
    EXPECT_EQ(music.getFading(), "") << "asking again for the current track starts no fade";
}

TEST_F(MusicPlayerTest, MissingFilesAndUnknownTracksOnlyWarn) {
    Vesk::MusicPlayer music;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(music.add(track("absent.ogg")));
    // The file was never added, so playing it fails with false and leaves no current track;
    // neither call throws.
    EXPECT_FALSE(music.play(track("absent.ogg"), 0.75f, true));
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("absent.ogg"), std::string::npos) << warnings;
    EXPECT_FALSE(music.has(track("absent.ogg")));
    EXPECT_EQ(music.getCurrent(), "");
}

} // namespace

// The audio library says once that its device did not open; from then on
// nothing is played (and said only once), instead of an error per call. The
// library's own report stays off the terminal.
TEST_F(MusicPlayerTest, WithoutASoundDeviceNothingIsPlayed) {
    // The device's failure is imitated by writing the library's report to `sf::err()` once the
    // player exists. Both `play` calls must return false: the second runs only if the first did,
    // and it shows that the notice is not repeated. The child then exits with 0, and its error
    // output must hold the notice once and none of the library's own lines.
    EXPECT_EXIT(
        {
            Vesk::MusicPlayer music;
            music.add(track("grass.wav"));
            sf::err() << "Failed to open the audio device" << std::endl;
            sf::err() << "An internal OpenAL call failed in SoundSource.cpp(37).\nExpression:\n   x\n\n";
            const bool played =
                music.play(track("grass.wav"), 0.75f, true) || music.play(track("grass.wav"), 0.75f, true);
            // Straight out: the exit handlers would close the X connection the parent shares.
            std::_Exit(played ? 1 : 0);
        },
        testing::ExitedWithCode(0),
        testing::AllOf(testing::HasSubstr("No sound device could be opened: the game runs without sound\n"),
                       testing::Not(testing::ContainsRegex("without sound.*without sound")),
                       testing::Not(testing::HasSubstr("OpenAL")),
                       testing::Not(testing::HasSubstr("audio device"))));
}
