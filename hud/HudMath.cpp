/*
 * Turns view and picture sizes into positions, hover areas and the rectangles that hold back
 * clicks, and builds the texts and small values the display shows. Nothing is remembered between
 * calls; the caret's timer belongs to the caller and is passed by reference. computeLayout starts
 * at the frame's corner and steps one running position through the buttons and then the slots,
 * widening the toolbar rectangle as it goes, so the order of the steps decides where each picture
 * lands.
 */
#include "hud/HudMath.hpp"

#include "network/Messages.hpp"
#include "world/ScreenLayout.hpp"

#include <algorithm>
#include <cstdio>

namespace LUM::Components::HudMath {

namespace {

// Hover area of a button whose sprite stands at `at`. The full-height buttons
// answer over their middle half across; the two small stacked ones over their
// middle half both ways.
sf::IntRect hoverArea(sf::Vector2f at, sf::Vector2u cell, bool small) {
    // For a 40 by 40 cell at (100, 200) a full-height button gets (110, 200) sized 20 by 40, and a
    // small one (110, 210) sized 20 by 20.
    const unsigned quarterW = cell.x / 4;
    const unsigned halfW = cell.x / 2;
    const unsigned quarterH = cell.y / 4;
    const unsigned halfH = cell.y / 2;
    const int left = static_cast<int>(at.x + static_cast<float>(quarterW));
    if (!small) {
        return {left, static_cast<int>(at.y), static_cast<int>(halfW), static_cast<int>(cell.y)};
    }
    return {left, static_cast<int>(at.y + static_cast<float>(quarterH)), static_cast<int>(halfW),
            static_cast<int>(halfH)};
}

} // namespace

Layout computeLayout(sf::Vector2u view, sf::Vector2u frameSize, sf::Vector2u overlaySize, sf::Vector2u cell,
                     float scale) {
    const auto W = static_cast<float>(view.x);
    const auto H = static_cast<float>(view.y);
    const float s = scale;
    Layout layout;
    layout.overlay = {W - (static_cast<float>(overlaySize.x) + 11.0f) * s, 11.0f * s};
    // A 600 by 100 frame in an 800 by 600 view lands at (100, 500) at full scale, and at (250,
    // 550) at half scale.
    layout.frame = {W * 0.5f - static_cast<float>(frameSize.x) * 0.5f * s,
                    H - static_cast<float>(frameSize.y) * s};
    const sf::Vector2u scaledCell(static_cast<unsigned>(static_cast<float>(cell.x) * s),
                                  static_cast<unsigned>(static_cast<float>(cell.y) * s));

    // The sheet's sprite walks along the frame from one button to the next.
    const std::array<sf::Vector2f, buttonCount> moves{{{7, 7}, {35, 0}, {35, 0}, {35, -10}, {0, 20}}};
    sf::Vector2f at = layout.frame;
    sf::FloatRect toolbar(layout.frame, sf::Vector2f(frameSize) * s);
    // Grows the toolbar to take in one more picture. The right and bottom edges are worked out
    // before left and top move, because they depend on the old corner.
    const auto include = [&toolbar](sf::Vector2f corner, sf::Vector2f size) {
        const float right = std::max(toolbar.left + toolbar.width, corner.x + size.x);
        const float bottom = std::max(toolbar.top + toolbar.height, corner.y + size.y);
        toolbar.left = std::min(toolbar.left, corner.x);
        toolbar.top = std::min(toolbar.top, corner.y);
        toolbar.width = right - toolbar.left;
        toolbar.height = bottom - toolbar.top;
    };
    // At scale 1 the buttons stand at (7, 7), (42, 7), (77, 7), (112, -3) and (112, 17) from the
    // frame's corner. The fourth rises above the frame, which is why the toolbar has to be
    // widened.
    for (std::size_t i = 0; i < buttonCount; ++i) {
        at += moves[i] * s;
        layout.buttons[i] = at;
        layout.buttonAreas[i] = hoverArea(at, scaledCell, i >= 3);
        include(at, sf::Vector2f(cell) * s);
    }
    // Brings the position back to the height of the first buttons; the slots then run from (150,
    // 7) to (535, 7) from the frame's corner at scale 1.
    at += sf::Vector2f(3, -10) * s;
    for (auto& slot : layout.slots) {
        at += sf::Vector2f(35, 0) * s;
        slot = at;
        include(at, sf::Vector2f(cell) * s);
    }
    layout.toolbar = toolbar;
    // The frame around the minimap, or the minimap itself where the frame is smaller.
    const sf::FloatRect map = ScreenLayout::minimap({W, H});
    const sf::FloatRect overlay(layout.overlay, sf::Vector2f(overlaySize) * s);
    const float left = std::min(map.left, overlay.left);
    const float top = std::min(map.top, overlay.top);
    layout.minimap = {left, top, std::max(map.left + map.width, overlay.left + overlay.width) - left,
                      std::max(map.top + map.height, overlay.top + overlay.height) - top};
    return layout;
}

float chatWidth(sf::Vector2f view) {
    return std::max(120.0f, ScreenLayout::minimap(view).left - 19.0f);
}

std::string connectionNotice(Network::Client::Ending ending, std::uint8_t refusal, const std::string& name,
                             const std::string& server) {
    using Ending = Network::Client::Ending;
    const std::string quit = "Press Esc to quit.";
    switch (ending) {
    case Ending::None:
        return {};
    case Ending::Unreachable:
        return "The game server at " + server + " cannot be reached.\n" +
               "Check that it is running and that the address is right (--server HOST:PORT), then start "
               "the game again.\n" +
               quit;
    case Ending::Lost:
        return "The connection to the game server at " + server + " was lost.\n" +
               "Start the game again to rejoin.\n" + quit;
    case Ending::Refused:
        break;
    }
    // Reached only for a refused connection, since the other endings have returned; a refusal code
    // not listed here gets the general text.
    switch (refusal) {
    case Network::Messages::helloBadName:
        return "The server does not allow the name \"" + name +
               "\": a name is 1 to 24 printable characters.\n" +
               "Choose another name: start the game again and give it at the prompt.\n" + quit;
    case Network::Messages::helloNameTaken:
        return "Someone called \"" + name + "\" is already playing on this server.\n" +
               "Choose another name: start the game again and give it at the prompt.\n" + quit;
    case Network::Messages::helloServerFull:
        return std::string(
                   "The server is full.\nTry again later, or join another server (--server HOST:PORT).\n") +
               quit;
    default:
        return "The server turned the game away without saying why.\nTry again later.\n" + quit;
    }
}

unsigned buttonFrame(std::size_t button, bool hovered) {
    return static_cast<unsigned>(button * 3 + 2) - (hovered ? 1u : 0u);
}

// The 5 units of padding match what UI takes off the width before laying out the typed line, so a
// full line makes a box exactly as wide as the chat.
sf::Vector2f chatBoxSize(float textWidth) {
    return {std::max(textWidth + 5.0f, 128.0f), 20.0f};
}

sf::Vector2f chatBoxPosition(unsigned viewHeight, unsigned frameHeight) {
    return {5.0f, static_cast<float>(viewHeight) - static_cast<float>(frameHeight) - 25.0f};
}

sf::Vector2f chatTextPosition(unsigned viewHeight, unsigned frameHeight) {
    return {7.0f, static_cast<float>(viewHeight) - static_cast<float>(frameHeight) - 23.0f};
}

// With a view 600 high and a frame of 100, the box spans 475 to 495, its text starts at 477 and
// the newest history row at 457, whose 16 units end just above the box.
sf::Vector2f historyPosition(unsigned viewHeight, unsigned frameHeight) {
    return {7.0f, static_cast<float>(viewHeight) - static_cast<float>(frameHeight) - 43.0f};
}

bool caretShown(float& caretTimer) {
    // The overshoot is dropped, not carried over, so a long frame delays the next blink a little.
    // At exactly 1 s the caret still shows.
    if (caretTimer > 1.0f) {
        caretTimer = 0.0f;
        return false;
    }
    return caretTimer > 0.5f;
}

std::optional<std::string> silenceWarning(std::int64_t elapsedMicroseconds) {
    // Exactly 15 s gives no warning; 16.5 s reads "16.50 seconds".
    if (elapsedMicroseconds <= silenceLimitMicroseconds) {
        return std::nullopt;
    }
    char text[128];
    std::snprintf(text, sizeof text, "Warning, %.2f seconds since last packet.\nPossible disconnection?",
                  static_cast<double>(static_cast<float>(elapsedMicroseconds) / 1'000'000.0f));
    return std::string(text);
}

} // namespace LUM::Components::HudMath
