// The watch on the audio library's error stream: it notices the missing-device report however the
// report is cut into writes, passes every character on, and stays whole while several threads write.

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
    } cases[] = {
        {"in one write", {std::string(report) + "\n"}, true},
        {"a character at a time", {"AL lib: Fail", "e", "d to open the audio device", "\n"}, true},
        {"after other lines", {"Failed to load sound buffer\n", std::string(report) + " (null)\n"}, true},
        {"not yet ended", {report}, false},
        {"another complaint", {"Failed to open sound file \"x.ogg\"\n"}, false},
    };
    for (const auto& c : cases) {
        std::stringbuf console;
        AudioDeviceWatch watch(&console);
        std::ostream out(&watch);
        std::string all;
        for (const std::string& w : c.writes) {
            out << w;
            all += w;
        }
        out.flush();
        EXPECT_EQ(watch.deviceFailed(), c.failed) << c.what;
        EXPECT_EQ(console.str(), all) << c.what;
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
    EXPECT_EQ(count, threads * lines);
}

} // namespace
} // namespace Vesk
