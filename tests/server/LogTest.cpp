/*
 * Drives a Log with small limits and then checks what it wrote to a string stream or a file. Three
 * kinds of restraint are covered: repeated lines about one address, too many lines in a second,
 * and a bound on total bytes. The Log sits in an inner block, so its last output is complete
 * before the final checks read it.
 */
#include "server/Log.hpp"

#include "tests/server/TempDir.hpp"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

using namespace LUM::Server;
using testing::HasSubstr;
using testing::Not;

namespace {

// Counts newline characters, so a last line without its newline would not be counted.
std::size_t lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

TEST(Log, RepeatedLinesAboutAnAddressAreSummarisedPerKind) {
    std::ostringstream out;
    {
        Log log(out, "", {3, std::chrono::milliseconds(10'000), 10'000, 0, 100'000});
        log.line("Listening");
        for (int i = 0; i < 4'214; ++i)
            log.refusal("127.0.0.5", "too many connections",
                        "Refused a connection from 127.0.0.5:" + std::to_string(i));
        log.refusal("127.0.0.6", "too many connections", "Refused a connection from 127.0.0.6:1");
        log.about("127.0.0.5", "joins", "Player 1 joined");
        log.flush();
        EXPECT_EQ(lines(out.str()), 6u) << out.str();
    }
    const std::string text = out.str();
    EXPECT_THAT(text, HasSubstr("Refused a connection from 127.0.0.5:2: too many connections\n"));
    EXPECT_THAT(text, Not(HasSubstr("127.0.0.5:3:")));
    EXPECT_THAT(text, HasSubstr("Refused a connection from 127.0.0.6:1: too many connections\n"));
    EXPECT_THAT(text, HasSubstr("Player 1 joined\n"));
    // The summary is not among the 6 lines after the flush; it appears once the Log is gone. 4,214
    // - 3 = 4,211.
    EXPECT_THAT(
        text,
        HasSubstr(
            "\xE2\x80\xA6 and 4,211 more refusals (too many connections) from 127.0.0.5 in the last 10 s"));
}

TEST(Log, AFloodOfAddressesIsHeldToTheLinesASecond) {
    std::ostringstream out;
    {
        Log log(out, "", {10, std::chrono::milliseconds(10'000), 50, 0, 100'000});
        for (int i = 0; i < 5'000; ++i)
            log.refusal("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), "bad name",
                        "Refused");
    }
    // 50 lines, each address's summary being nothing (one line each), and one count of the rest.
    EXPECT_LE(lines(out.str()), 52u);
    EXPECT_THAT(out.str(), HasSubstr("4,950 more lines left out (the log takes 50 a second)"));
}

TEST(Log, NeverOutgrowsItsBound) {
    LUM::Server::Test::TempDir dir;
    const std::string path = dir.file("server.log");
    const std::string line(99, 'x');
    {
        Log log(std::cerr, path, {1'000'000, std::chrono::milliseconds(10'000), 1'000'000, 20'000, 100'000});
        // 2,000 lines of at least 100 bytes each are ten times the bound of 20,000.
        for (int i = 0; i < 2'000; ++i)
            log.line(line);
    }
    // The bound covers the current file and the rolled one together. file_size throws when ".1"
    // does not exist, so this also proves that the file was rolled.
    const auto size = std::filesystem::file_size(path) + std::filesystem::file_size(path + ".1");
    EXPECT_LE(size, 20'000u);
    EXPECT_GE(size, 15'000u);

    std::ostringstream out;
    {
        Log log(out, "", {1'000'000, std::chrono::milliseconds(10'000), 1'000'000, 20'000, 100'000});
        for (int i = 0; i < 2'000; ++i)
            log.line(line);
    }
    // The closing notice has to fit inside the bound too.
    EXPECT_LE(out.str().size(), 20'000u);
    EXPECT_THAT(out.str(), HasSubstr("The log has reached its bound of 20,000 bytes"));
}
