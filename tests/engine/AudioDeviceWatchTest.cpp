// The watch on the audio library's error stream: it notices the missing-device report however the
// report is cut into writes, keeps it and the complaints that follow it off the terminal, passes every
// other line on, and stays whole while several threads write.

#include "engine/AudioDeviceWatch.hpp"

#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Vesk {
namespace {

constexpr const char* report = "AL lib: Failed to open the audio device";

TEST(AudioDeviceWatch, NoticesTheReportOnlyOnceItsLineEnds) {
    const struct {
        const char* what;
        std::vector<std::string> writes;
        bool failed;
        std::string shown;
    } cases[] = {
        {"in one write", {std::string(report) + "\n"}, true, ""},
        {"a character at a time", {"AL lib: Fail", "e", "d to open the audio device", "\n"}, true, ""},
        {"after other lines",
         {"Failed to load sound buffer\n", std::string(report) + " (null)\n"},
         true,
         "Failed to load sound buffer\n"},
        {"not yet ended", {report}, false, report},
        {"another complaint",
         {"Failed to open sound file \"x.ogg\"\n"},
         false,
         "Failed to open sound file \"x.ogg\"\n"},
        // As the library reports every sound made without a device; the next line is the game's own.
        {"the calls that fail afterwards",
         {std::string(report) + "\n", "An internal OpenAL call failed in SoundSource.cpp(37).",
          "\nExpression:\n   alGenSources(1, &m_source)\nError description:\n   AL_INVALID_OPERATION\n   The "
          "specified operation is not allowed in the current state.\n\n",
          "Failed to load image \"x.png\"\n"},
         true,
         "Failed to load image \"x.png\"\n"},
        {"a failed call with a device",
         {"An internal OpenAL call failed in Sound.cpp(1).\n"},
         false,
         "An internal OpenAL call failed in Sound.cpp(1).\n"},
    };
    for (const auto& c : cases) {
        std::stringbuf console;
        AudioDeviceWatch watch(&console);
        std::ostream out(&watch);
        for (const std::string& w : c.writes)
            out << w;
        out.flush();
        EXPECT_EQ(watch.deviceFailed(), c.failed) << c.what;
        EXPECT_EQ(console.str(), c.shown) << c.what;
    }
}

TEST(AudioDeviceWatch, ManyThreadsWritingAtOnceLoseNothingAndHideNoReport) {
    std::stringbuf console;
    AudioDeviceWatch watch(&console);
    constexpr int threads = 8;
    constexpr int lines = 300;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&watch, t] {
            std::ostream out(&watch);
            for (int i = 0; i < lines; ++i) {
                // In pieces, as the library writes, so that the threads' pieces interleave.
                if (t == 0 && i == lines / 2)
                    out << "AL lib: Failed to open "
                        << "the audio device" << '\n';
                else
                    out << "stream " << t << " call " << i << '\n';
            }
        });
    }
    for (std::thread& w : writers)
        w.join();
    EXPECT_TRUE(watch.deviceFailed());
    std::istringstream written(console.str());
    std::string line;
    int count = 0;
    while (std::getline(written, line))
        ++count;
    // Every line but the report itself.
    EXPECT_EQ(count, threads * lines - 1);
    EXPECT_EQ(console.str().find("audio device"), std::string::npos);
}

} // namespace
} // namespace Vesk
