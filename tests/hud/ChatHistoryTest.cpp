// How the chat history ages: the oldest line fades and goes, a burst shrinks
// quickly to five lines, and nothing ages while nothing is shown.

#include "hud/ChatHistory.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace LUM::Components {
namespace {

struct Frame {
    std::vector<std::string> lines;
    std::vector<int> alphas;
};

Frame age(ChatHistory& history, float seconds) {
    Frame frame;
    history.age(seconds, [&](const ChatHistory::Line& line, std::uint8_t alpha, std::size_t index) {
        EXPECT_EQ(index, frame.lines.size());
        frame.lines.push_back(line.text);
        frame.alphas.push_back(alpha);
    });
    return frame;
}

// Runs the history at `fps` until its size drops below `size`; returns the
// seconds that took.
float secondsUntilBelow(ChatHistory& history, std::size_t size, float fps = 100) {
    float elapsed = 0;
    while (history.lines().size() >= size && elapsed < 100) {
        age(history, 1 / fps);
        elapsed += 1 / fps;
    }
    return elapsed;
}

TEST(ChatHistory, SteadyChatKeepsOnlyTheNewestHundredLines) {
    ChatHistory history;
    // Ten minutes at two lines a second, drawn at 20 frames a second.
    int sent = 0;
    for (int frame = 0; frame < 10 * 60 * 20; ++frame) {
        if (frame % 10 == 0) {
            history.push("line " + std::to_string(sent++));
        }
        age(history, 0.05f);
        ASSERT_LE(history.lines().size(), ChatHistory::maxLines) << "after " << sent << " lines";
    }
    EXPECT_EQ(history.lines().size(), ChatHistory::maxLines);
    EXPECT_EQ(history.lines().front().text, "line " + std::to_string(sent - 1));
    EXPECT_EQ(history.lines().back().text, "line " + std::to_string(sent - 100));
}

TEST(ChatHistory, TheCapLeavesTheFadeClockAlone) {
    ChatHistory history;
    for (int i = 0; i < 150; ++i) {
        history.push(std::to_string(i));
    }
    EXPECT_EQ(history.lines().back().text, "50");
    EXPECT_FLOAT_EQ(history.getFadeTimer(), ChatHistory::lineLife);
    // The oldest kept line still fades on the clock, and the burst rule then takes over.
    EXPECT_EQ(age(history, 18.5f).alphas.back(), 191);
    EXPECT_EQ(age(history, 1.6f).lines.size(), 99u);
    EXPECT_FLOAT_EQ(history.getFadeTimer(), ChatHistory::burstLife);
}

TEST(ChatHistory, NewestLineComesFirst) {
    ChatHistory history;
    history.push("a: one");
    history.push("b: two");
    const Frame frame = age(history, 0.1f);
    EXPECT_EQ(frame.lines, (std::vector<std::string>{"b: two", "a: one"}));
    EXPECT_EQ(frame.alphas, (std::vector<int>{255, 255}));
}

TEST(ChatHistory, OldestLineFadesOverItsLastTwoSeconds) {
    ChatHistory history;
    history.push("old");
    history.push("new");
    EXPECT_EQ(age(history, 17.9f).alphas, (std::vector<int>{255, 255}));
    // 1.5 s left: 1.5 x 0.5 x 255, truncated.
    EXPECT_EQ(age(history, 0.6f).alphas, (std::vector<int>{255, 191}));
    // When its time is up it is removed and not drawn; the newer line was.
    const Frame last = age(history, 1.6f);
    EXPECT_EQ(last.lines, (std::vector<std::string>{"new"}));
    EXPECT_EQ(history.lines().size(), 1u);
    EXPECT_FLOAT_EQ(history.getFadeTimer(), ChatHistory::lineLife);
}

TEST(ChatHistory, ABurstShrinksToFiveAtOneLineASecond) {
    ChatHistory history;
    for (int i = 0; i < 7; ++i) {
        history.push("line " + std::to_string(i));
    }
    EXPECT_NEAR(secondsUntilBelow(history, 7), 20.0f, 0.02f);
    EXPECT_NEAR(secondsUntilBelow(history, 6), 1.0f, 0.02f);
    EXPECT_NEAR(secondsUntilBelow(history, 5), 20.0f, 0.02f);
    EXPECT_NEAR(secondsUntilBelow(history, 4), 20.0f, 0.02f);
    EXPECT_EQ(history.lines().back().text, "line 4");
}

TEST(ChatHistory, NewLinesDoNotResetTheClockButAnEmptyHistoryDoes) {
    ChatHistory history;
    history.push("first");
    age(history, 15);
    history.push("second");
    EXPECT_NEAR(secondsUntilBelow(history, 2), 5.0f, 0.02f);
    EXPECT_NEAR(secondsUntilBelow(history, 1), 20.0f, 0.02f);
    EXPECT_FLOAT_EQ(history.getFadeTimer(), ChatHistory::lineLife);

    // An empty history does not age at all.
    age(history, 50);
    history.push("third");
    EXPECT_NEAR(secondsUntilBelow(history, 1), 20.0f, 0.02f);
}

// A line keeps its colour while it moves up, fades, goes, or falls off the end of a full history.
TEST(ChatHistory, EachLineKeepsItsColour) {
    const sf::Color notice(255, 214, 96);
    ChatHistory history;
    history.push("Ann joined", notice);
    history.push("Ann: hi");
    EXPECT_EQ(history.lines().at(0).colour, sf::Color::White);
    EXPECT_EQ(history.lines().at(1).colour, notice);
    (void)age(history, ChatHistory::lineLife + 0.01f); // the notice, the oldest, goes
    ASSERT_EQ(history.lines().size(), 1u);
    EXPECT_EQ(history.lines().at(0).colour, sf::Color::White);
    history.push("Bob left", notice);
    for (std::size_t i = 0; i < ChatHistory::maxLines - 1; ++i) {
        history.push("chat");
    }
    EXPECT_EQ(history.lines().back().colour, notice);
    history.push("chat");
    EXPECT_EQ(history.lines().back().colour, sf::Color::White) << "Bob left went off the end";
}

} // namespace
} // namespace LUM::Components
