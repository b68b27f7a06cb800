#include "server/TextRules.hpp"

#include "server/RateLimiter.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace LUM::Server;

TEST(TextRules, NamesMustBeShortPrintableUtf8) {
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {"Ann", true},
        {"Ann Lee", true},
        {std::string(24, 'x'), true},
        {"", false},
        {std::string(25, 'x'), false},
        // 24 characters in 48 bytes: the limit counts characters.
        {[] {
             std::string s;
             for (int i = 0; i < 24; ++i)
                 s += "\xC3\xA9";
             return s;
         }(),
         true},
        {"a\tb", false},
        {"a\x7F", false},
        {"\xC2\x85next", false},     // C1 control (NEL)
        {"Ann\xC3", false},          // truncated sequence
        {"\xC0\xAF", false},         // overlong '/'
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // beyond U+10FFFF
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextRules::isValidName(c.name), c.valid) << TextRules::printable(c.name);
}

TEST(TextRules, NameKeysIgnoreLetterCase) {
    EXPECT_EQ(TextRules::nameKey("ANN"), TextRules::nameKey("ann"));
    EXPECT_EQ(TextRules::nameKey("\xC3\x89mile"), TextRules::nameKey("\xC3\xA9MILE")); // Émile / éMILE
    EXPECT_EQ(TextRules::nameKey("\xD0\x90\xD0\xBD\xD1\x8F"),
              TextRules::nameKey("\xD0\xB0\xD0\x9D\xD0\xAF")); // Аня
    EXPECT_NE(TextRules::nameKey("Ann"), TextRules::nameKey("Anna"));
}

TEST(TextRules, CutNeverSplitsACharacter) {
    const std::string line = std::string(499, 'a') + "\xC3\xA9" + "tail";
    EXPECT_EQ(TextRules::cutAtCharacter(line, 500), std::string(499, 'a'));
    EXPECT_EQ(TextRules::cutAtCharacter(line, 501), std::string(499, 'a') + "\xC3\xA9");
    EXPECT_EQ(TextRules::cutAtCharacter("\xE2\x82\xAC\xE2\x82\xAC", 5), "\xE2\x82\xAC"); // two euro signs
    EXPECT_EQ(TextRules::cutAtCharacter("short", 500), "short");
}

TEST(TextRules, PrintableEscapesControlsAndBrokenBytes) {
    EXPECT_EQ(TextRules::printable("\x1B[31mred"), "\\x1B[31mred");
    EXPECT_EQ(TextRules::printable("caf\xC3\xA9\n"), "caf\xC3\xA9\\x0A");
    EXPECT_EQ(TextRules::printable("\xFF"), "\\xFF");
}

TEST(TextRules, ChatLinesLoseControlsAndBrokenBytesButKeepWholeCharacters) {
    const struct {
        std::string sent;
        std::string relayed;
    } cases[] = {
        {"\x1B[2Jcleared", "[2Jcleared"},           // ESC starts every terminal sequence
        {"\x1B]0;pwned\x07title", "]0;pwnedtitle"}, // OSC title, ended by BEL
        {"\xC2\x9B"
         "2J and \xC2\x9D"
         "0;t\xC2\x9C",
         "2J and 0;t"}, // C1 CSI, OSC, ST as UTF-8
        {"\x9B"
         "2J",
         "2J"}, // a lone C1 byte is broken UTF-8
        {"a\x7F\x08"
         "b",
         "ab"},                                  // DEL and backspace
        {"one\ttwo\r\nthree", "one two  three"}, // still one line, words apart
        {std::string("nul\0byte", 8), "nulbyte"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\xB2 \xC2\xA0",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\xB2 \xC2\xA0"},
        {"\xC3", ""}, // cut mid-character
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextRules::chatLine(c.sent), c.relayed) << TextRules::printable(c.sent);
}

TEST(RateLimiter, AllowsLimitPerWindowAndRefusalsDoNotCount) {
    using namespace std::chrono_literals;
    RateLimiter limiter(5, 5s);
    const auto t0 = RateLimiter::Clock::time_point{} + 100s;
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(limiter.allow(t0 + i * 100ms));
    EXPECT_FALSE(limiter.allow(t0 + 1s));
    EXPECT_FALSE(limiter.allow(t0 + 4999ms));
    // The first line leaves the window; refused attempts did not extend it.
    EXPECT_TRUE(limiter.allow(t0 + 5s));
    EXPECT_FALSE(limiter.allow(t0 + 5050ms));
    EXPECT_TRUE(limiter.allow(t0 + 5100ms));
}

// Over a long run of uneven events the limiter agrees with the rule itself:
// an event is allowed when fewer than `limit` allowed ones lie within the
// window before it. Its times wrap around many times meanwhile.
TEST(RateLimiter, AgreesWithTheRuleOverALongRun) {
    using namespace std::chrono_literals;
    RateLimiter limiter(4, 1s);
    std::vector<RateLimiter::Clock::time_point> allowed;
    auto now = RateLimiter::Clock::time_point{} + 100s;
    unsigned seed = 7;
    for (int event = 0; event < 2000; ++event) {
        seed = seed * 1103515245u + 12345u;
        now += std::chrono::milliseconds(seed >> 16 & 511);
        const auto inWindow =
            std::count_if(allowed.begin(), allowed.end(), [&](const auto& t) { return now - t < 1s; });
        const bool expected = inWindow < 4;
        ASSERT_EQ(limiter.allow(now), expected) << "event " << event;
        if (expected)
            allowed.push_back(now);
    }
    RateLimiter none(0, 1s);
    EXPECT_FALSE(none.allow(now));
}
