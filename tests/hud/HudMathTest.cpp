// Where the heads-up display puts things, the caret's blink and the silence
// warning, without a window.

#include "hud/HudMath.hpp"

#include "network/Messages.hpp"

#include <SFML/Graphics/Image.hpp>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace LUM::Components::HudMath {
namespace {

// The frame is centred at (800 - 600) / 2 = 100 and ends at the bottom, 600 - 48 = 552. Buttons
// start 7 pixels inside its corner and follow 35 apart: 107, 142, 177, 212. That step does not
// depend on the cell, as the 30-pixel cells of the next test give the same 212.
TEST(HudMath, ToolbarAndButtonsSitOnTheCentredBottomFrame) {
    const Layout layout = computeLayout({800, 600}, {600, 48}, {193, 193}, {32, 32});
    EXPECT_EQ(layout.frame, sf::Vector2f(100, 552));
    EXPECT_EQ(layout.buttons[0], sf::Vector2f(107, 559));
    EXPECT_EQ(layout.buttons[1], sf::Vector2f(142, 559));
    EXPECT_EQ(layout.buttons[2], sf::Vector2f(177, 559));
    // The two small buttons are stacked in the fourth place.
    EXPECT_EQ(layout.buttons[3], sf::Vector2f(212, 549));
    // The pair stands 10 above and 10 below the 559 of the other buttons.
    EXPECT_EQ(layout.buttons[4], sf::Vector2f(212, 569));
    EXPECT_EQ(layout.slots.front(), sf::Vector2f(250, 559));
    EXPECT_EQ(layout.slots.back(), sf::Vector2f(635, 559));
    EXPECT_EQ(layout.overlay, sf::Vector2f(800 - 193 - 11, 11));
}

TEST(HudMath, HoverAreasAreTheMiddleOfEachButton) {
    const Layout layout = computeLayout({800, 600}, {600, 48}, {0, 0}, {30, 30});
    // Integer quarters and halves of the cell: 7 and 15.
    EXPECT_EQ(layout.buttonAreas[0], sf::IntRect(107 + 7, 559, 15, 30));
    // A large button is narrowed only from the sides; a small one from above and below too. The
    // two small areas cover y 556 to 570 and 576 to 590, so no point hits both.
    EXPECT_EQ(layout.buttonAreas[3], sf::IntRect(212 + 7, 549 + 7, 15, 15));
    EXPECT_EQ(layout.buttonAreas[4], sf::IntRect(212 + 7, 569 + 7, 15, 15));
    const sf::IntRect first = layout.buttonAreas[0];
    EXPECT_TRUE(first.contains(114, 559));
    EXPECT_FALSE(first.contains(113, 570)); // outer quarter
    EXPECT_FALSE(first.contains(129, 570)); // right edge is exclusive
}

// Unsigned arithmetic would wrap 300 - 600 to a huge number, so the sums must be signed: -300 / 2
// = -150, 40 - 48 = -8 and 300 - 400 - 11 = -111.
TEST(HudMath, AFrameWiderThanTheViewSticksOutInsteadOfWrapping) {
    const Layout layout = computeLayout({300, 40}, {600, 48}, {400, 10}, {32, 32});
    EXPECT_EQ(layout.frame, sf::Vector2f(-150, -8));
    EXPECT_EQ(layout.overlay, sf::Vector2f(-111, 11));
}

// The frames the buttons show, looked up in the sheet the asset generator draws: hovering lights the
// button's own picture, and every button shows a picture of its own.
class GeneratedButtonSheet : public ::testing::Test {
protected:
    void SetUp() override {
        const char* folder = std::getenv("LUMENFOLD_ASSET_DIR");
        // Must come before the path is built, because a std::string cannot be made from a null
        // pointer. A fatal failure in SetUp also keeps the test body from running, so frame() does
        // not read an unloaded sheet.
        ASSERT_NE(folder, nullptr) << "the tests run with the generated asset folder";
        const std::string path = std::string(folder) + "/GUI_spritesheet.png";
        ASSERT_TRUE(sheet.loadFromFile(path)) << path;
        ASSERT_EQ(sheet.getSize(), sf::Vector2u(16 * frameSize, frameSize));
    }

    static constexpr unsigned frameSize = 32;

    // The opaque pixels of a frame and their summed brightness.
    struct Frame {
        std::vector<bool> opaque;
        std::vector<sf::Uint32> colours;
        double brightness = 0;
    };
    // The index must be below 16, the number of frames SetUp checks for, since sf::Image::getPixel
    // does not check its coordinates.
    Frame frame(unsigned index) const {
        Frame f;
        for (unsigned y = 0; y < frameSize; ++y) {
            for (unsigned x = 0; x < frameSize; ++x) {
                const sf::Color c = sheet.getPixel(index * frameSize + x, y);
                // Any alpha above 0 counts, so this records the outline, soft edges included,
                // whatever the colours are.
                f.opaque.push_back(c.a > 0);
                f.colours.push_back(c.toInteger());
                // Weighted by alpha, so the hidden colour of a transparent pixel adds nothing.
                // White at alpha 128 adds 765 x 128 / 255 = 384.
                f.brightness += (c.r + c.g + c.b) * (c.a / 255.0);
            }
        }
        return f;
    }

    sf::Image sheet;
};

TEST_F(GeneratedButtonSheet, HoveringLightsTheButtonsOwnPicture) {
    for (std::size_t i = 0; i < buttonCount; ++i) {
        const Frame normal = frame(buttonFrame(i, false));
        const Frame lit = frame(buttonFrame(i, true));
        // An equal outline shows that the lit frame belongs to the same button; the brightness
        // must then rise by more than 5 percent.
        EXPECT_EQ(lit.opaque, normal.opaque) << "button " << i << " changes shape when hovered";
        EXPECT_GT(lit.brightness, normal.brightness * 1.05) << "button " << i << " is not lit when hovered";
    }
}

TEST_F(GeneratedButtonSheet, EveryButtonAndTheSlotShowAPictureOfTheirOwn) {
    // Starts with the slot's picture, and each button joins after its own check, so every pair is
    // compared once. In a failure message picture 0 is the slot and picture j is button j - 1.
    std::vector<std::vector<sf::Uint32>> shown{frame(slotFrame).colours};
    for (std::size_t i = 0; i < buttonCount; ++i) {
        const Frame normal = frame(buttonFrame(i, false));
        for (std::size_t j = 0; j < shown.size(); ++j) {
            EXPECT_NE(normal.colours, shown[j]) << "button " << i << " looks like picture " << j;
        }
        shown.push_back(normal.colours);
    }
}

// The width is the argument plus 5, but at least 128: 14 would give 19 and is raised, 200 gives
// 205. The box is 20 high and ends 5 above the toolbar, at 552 - 5 - 20 = 527. Its text sits 2
// pixels further in, and the history starts 20 above that text.
TEST(HudMath, ChatBoxIsAtLeast128Wide) {
    EXPECT_EQ(chatBoxSize(14), sf::Vector2f(128, 20));
    EXPECT_EQ(chatBoxSize(200), sf::Vector2f(205, 20));
    EXPECT_EQ(chatBoxPosition(600, 48), sf::Vector2f(5, 527));
    EXPECT_EQ(chatTextPosition(600, 48), sf::Vector2f(7, 529));
    EXPECT_EQ(historyPosition(600, 48), sf::Vector2f(7, 509));
}

TEST(HudMath, CaretShowsInTheSecondHalfOfEverySecond) {
    float timer = 0;
    int shown = 0;
    int frames = 0;
    for (; frames < 300; ++frames) { // five seconds at 60 frames a second
        shown += caretShown(timer) ? 1 : 0;
        // The loop only ever adds to the timer, so this bound holds only because caretShown takes
        // it by reference and winds it back.
        EXPECT_LE(timer, 1.0f + 1.0f / 60);
        timer += 1.0f / 60;
    }
    // The tolerance allows 15 of the 300 frames, for rounding where the caret changes.
    EXPECT_NEAR(static_cast<double>(shown) / frames, 0.5, 0.05);
}

TEST(HudMath, SilenceWarningOnlyPastFifteenSeconds) {
    // The time is in microseconds and the limit itself does not warn. One microsecond more does,
    // although two decimals still show 15.00.
    EXPECT_FALSE(silenceWarning(15'000'000).has_value());
    EXPECT_FALSE(silenceWarning(0).has_value());
    const auto warning = silenceWarning(15'500'000);
    ASSERT_TRUE(warning.has_value());
    EXPECT_EQ(*warning, "Warning, 15.50 seconds since last packet.\nPossible disconnection?");
    EXPECT_EQ(*silenceWarning(15'000'001),
              "Warning, 15.00 seconds since last packet.\nPossible disconnection?");
}

} // namespace
} // namespace LUM::Components::HudMath

namespace LUM::Components {
namespace {

// What the window says when the game cannot go on: the reason in a player's words, and what to do next.
TEST(HudMath, ConnectionNoticesSayWhyAndWhatToDoNext) {
    using Ending = Network::Client::Ending;
    namespace M = Network::Messages;
    // Each entry lists pieces the notice must contain, not its full text. Code 99 is a reason
    // without words of its own, and it must still produce a notice.
    const struct {
        Ending ending;
        std::uint8_t refusal;
        std::vector<std::string> said;
    } cases[] = {
        {Ending::Refused, M::helloBadName, {"does not allow the name \"A B\"", "Choose another name"}},
        {Ending::Refused, M::helloNameTaken, {"\"A B\" is already playing", "Choose another name"}},
        {Ending::Refused, M::helloServerFull, {"The server is full", "Try again later"}},
        {Ending::Refused, 99, {"without saying why"}},
        {Ending::Unreachable, 0, {"at 10.0.0.1:42242 cannot be reached", "--server HOST:PORT"}},
        {Ending::Lost, 0, {"at 10.0.0.1:42242 was lost", "Start the game again"}},
    };
    for (const auto& c : cases) {
        const std::string notice = HudMath::connectionNotice(c.ending, c.refusal, "A B", "10.0.0.1:42242");
        for (const std::string& part : c.said) {
            EXPECT_NE(notice.find(part), std::string::npos) << notice;
        }
        EXPECT_NE(notice.find("Press Esc to quit."), std::string::npos) << notice;
    }
    // Without an ending there is nothing to tell, so even the line about Esc is left out.
    EXPECT_EQ(HudMath::connectionNotice(Ending::None, 0, "A", "h:1"), "");
}

} // namespace
} // namespace LUM::Components
