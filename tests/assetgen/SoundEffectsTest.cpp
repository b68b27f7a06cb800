// Every sound effect opens as the game opens it, is mono at 44.1 kHz, short,
// audible, below clipping and silent at both ends (so it never clicks on or
// off), and the three footsteps are three different sounds at one loudness.

#include "tests/assetgen/GeneratedAssets.hpp"
#include "world/AssetFiles.hpp"

#include <SFML/Audio/SoundBuffer.hpp>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace LUM::AssetGen::Testing {
namespace {

struct Effect {
    const char* file;
    double shortest; // seconds
    double longest;
};

// Zero crossings a second: a rough measure of how bright a sound is.
double crossingsPerSecond(const sf::SoundBuffer& buffer) {
    const sf::Int16* s = buffer.getSamples();
    std::size_t crossings = 0;
    for (std::size_t i = 1; i < buffer.getSampleCount(); ++i) {
        crossings += (s[i - 1] < 0) != (s[i] < 0);
    }
    return static_cast<double>(crossings) / buffer.getDuration().asSeconds();
}

TEST(SoundEffects, EachIsAShortCleanMonoSound) {
    using namespace AssetFiles;
    const Effect effects[] = {
        {chopSound, 0.2, 0.6},       {treeCrackSound, 0.6, 1.5}, {treeThudSound, 0.5, 1.5},
        {ropeSound, 0.3, 1.0},       {stepGrassSound, 0.1, 0.4}, {stepSandSound, 0.1, 0.4},
        {stepWaterSound, 0.15, 0.6}, {jumpSound, 0.15, 0.6},     {roadSound, 0.2, 0.8},
        {chatSound, 0.05, 0.4},      {hissSound, 0.4, 1.5},
    };
    std::map<std::string, double> brightness;
    std::map<std::string, double> loudness; // dB below full scale
    for (const Effect& effect : effects) {
        SCOPED_TRACE(effect.file);
        sf::SoundBuffer buffer;
        ASSERT_TRUE(buffer.loadFromFile(assetPath(effect.file)));
        EXPECT_EQ(buffer.getChannelCount(), 1U);
        EXPECT_EQ(buffer.getSampleRate(), 44100U);
        const double seconds = buffer.getDuration().asSeconds();
        EXPECT_GE(seconds, effect.shortest);
        EXPECT_LE(seconds, effect.longest);

        const sf::Int16* s = buffer.getSamples();
        const std::size_t count = buffer.getSampleCount();
        ASSERT_GT(count, 441U);
        int peak = 0;
        double sum = 0;
        for (std::size_t i = 0; i < count; ++i) {
            peak = std::max(peak, std::abs(static_cast<int>(s[i])));
            sum += static_cast<double>(s[i]) * s[i];
        }
        const double rms = std::sqrt(sum / static_cast<double>(count));
        EXPECT_GE(peak, 32768 / 4) << "quieter than -12 dB at its loudest";
        EXPECT_LE(peak, 32000) << "at or near clipping";
        EXPECT_GE(rms, 32768 * 0.02) << "mostly silence";

        // Both ends start and stop at rest: the first sample and the last
        // five milliseconds stay within 2 % of the peak.
        EXPECT_LE(std::abs(static_cast<int>(s[0])), peak / 50);
        int tail = 0;
        for (std::size_t i = count - 220; i < count; ++i) {
            tail = std::max(tail, std::abs(static_cast<int>(s[i])));
        }
        EXPECT_LE(tail, peak / 50) << "ends while still sounding";
        brightness[effect.file] = crossingsPerSecond(buffer);
        loudness[effect.file] = 20 * std::log10(rms / 32768);
    }
    for (const char* file : soundEffects) {
        EXPECT_EQ(brightness.count(file), 1U) << file << " is loaded by the game but not checked here";
    }
    // Grass rustles highest, sand crunches lower, water splashes lowest; each
    // at least 20 % apart from the next, so none is a copy of another.
    EXPECT_GT(brightness[stepGrassSound], 1.2 * brightness[stepSandSound]);
    EXPECT_GT(brightness[stepSandSound], 1.2 * brightness[stepWaterSound]);
    // ...and all three are equally loud, within 2 dB.
    for (const char* other : {stepSandSound, stepWaterSound}) {
        EXPECT_NEAR(loudness[other], loudness[stepGrassSound], 2.0) << other;
    }
}

} // namespace
} // namespace LUM::AssetGen::Testing
