// Both tracks open as the game opens them, are stereo at 44.1 kHz and at
// least a minute long, loop without a jump and play at matched loudness.

#include "tests/assetgen/GeneratedAssets.hpp"

#include <SFML/Audio/InputSoundFile.hpp>
#include <SFML/Audio/Music.hpp>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace LUM::AssetGen::Testing {
namespace {

struct Decoded {
    std::vector<sf::Int16> samples;
    double rms = 0;
};

Decoded decode(const std::string& file) {
    sf::InputSoundFile input;
    Decoded out;
    EXPECT_TRUE(input.openFromFile(assetPath(file))) << file;
    out.samples.resize(static_cast<std::size_t>(input.getSampleCount()));
    out.samples.resize(static_cast<std::size_t>(input.read(out.samples.data(), out.samples.size())));
    double sum = 0;
    for (sf::Int16 s : out.samples) {
        sum += static_cast<double>(s) * s;
    }
    out.rms = out.samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(out.samples.size()));
    return out;
}

TEST(Music, BothTracksAreLongStereoLoopsAtMatchedLevels) {
    std::vector<double> levels;
    for (const char* file : {"I Am The Adventuror.ogg", "DSRT.ogg"}) {
        SCOPED_TRACE(file);
        sf::Music music;
        ASSERT_TRUE(music.openFromFile(assetPath(file)));
        EXPECT_EQ(music.getChannelCount(), 2U);
        EXPECT_EQ(music.getSampleRate(), 44100U);
        EXPECT_GE(music.getDuration().asSeconds(), 60.0f);

        const Decoded track = decode(file);
        ASSERT_GT(track.samples.size(), 44100U * 2 * 60);
        // The step from the last frame back to the first must be no bigger
        // than the steps the music itself takes, or the loop clicks.
        std::vector<int> steps;
        for (std::size_t i = 2; i < track.samples.size(); i += 2) {
            steps.push_back(std::abs(track.samples[i] - track.samples[i - 2]));
        }
        std::sort(steps.begin(), steps.end());
        const int typical = steps[steps.size() * 999 / 1000];
        for (std::size_t channel = 0; channel < 2; ++channel) {
            const int seam =
                std::abs(track.samples[channel] - track.samples[track.samples.size() - 2 + channel]);
            EXPECT_LE(seam, typical) << "the loop jumps on channel " << channel;
        }
        EXPECT_GT(track.rms, 1500) << "the track is nearly silent";
        levels.push_back(track.rms);
    }
    ASSERT_EQ(levels.size(), 2U);
    // Within 2 dB of each other.
    EXPECT_LT(std::abs(20 * std::log10(levels[0] / levels[1])), 2.0);
}

} // namespace
} // namespace LUM::AssetGen::Testing
