#include "hud/HudMath.hpp"

#include <algorithm>
#include <cstdio>

namespace LUM::Components::HudMath {

namespace {

// Hover area of a button whose sprite stands at `at`. The full-height buttons
// answer over their middle half across; the two small stacked ones over their
// middle half both ways.
sf::IntRect hoverArea(sf::Vector2f at, sf::Vector2u cell, bool small) {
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

Layout computeLayout(sf::Vector2u view, sf::Vector2u frameSize, sf::Vector2u overlaySize, sf::Vector2u cell) {
    const auto W = static_cast<float>(view.x);
    const auto H = static_cast<float>(view.y);
    Layout layout;
    layout.overlay = {W - static_cast<float>(overlaySize.x) - 11.0f, 11.0f};
    layout.frame = {W * 0.5f - static_cast<float>(frameSize.x) * 0.5f, H - static_cast<float>(frameSize.y)};

    // The sheet's sprite walks along the frame from one button to the next.
    const std::array<sf::Vector2f, buttonCount> moves{{{7, 7}, {35, 0}, {35, 0}, {35, -10}, {0, 20}}};
    sf::Vector2f at = layout.frame;
    for (std::size_t i = 0; i < buttonCount; ++i) {
        at += moves[i];
        layout.buttons[i] = at;
        layout.buttonAreas[i] = hoverArea(at, cell, i >= 3);
    }
    at += {3, -10};
    for (auto& slot : layout.slots) {
        at += {35, 0};
        slot = at;
    }
    return layout;
}

unsigned buttonFrame(std::size_t button, bool hovered) {
    return static_cast<unsigned>(button * 3 + 2) - (hovered ? 1u : 0u);
}

sf::Vector2f chatBoxSize(float textWidth) {
    return {std::max(textWidth + 5.0f, 128.0f), 20.0f};
}

sf::Vector2f chatBoxPosition(unsigned viewHeight, unsigned frameHeight) {
    return {5.0f, static_cast<float>(viewHeight) - static_cast<float>(frameHeight) - 25.0f};
}

sf::Vector2f chatTextPosition(unsigned viewHeight, unsigned frameHeight) {
    return {7.0f, static_cast<float>(viewHeight) - static_cast<float>(frameHeight) - 23.0f};
}

sf::Vector2f historyPosition(unsigned viewHeight, unsigned frameHeight) {
    return {7.0f, static_cast<float>(viewHeight) - static_cast<float>(frameHeight) - 43.0f};
}

bool caretShown(float& caretTimer) {
    if (caretTimer > 1.0f) {
        caretTimer = 0.0f;
        return false;
    }
    return caretTimer > 0.5f;
}

std::optional<std::string> silenceWarning(std::int64_t elapsedMicroseconds) {
    if (elapsedMicroseconds <= silenceLimitMicroseconds) {
        return std::nullopt;
    }
    char text[128];
    std::snprintf(text, sizeof text, "Warning, %.2f seconds since last packet.\nPossible disconnection?",
                  static_cast<double>(static_cast<float>(elapsedMicroseconds) / 1'000'000.0f));
    return std::string(text);
}

} // namespace LUM::Components::HudMath
