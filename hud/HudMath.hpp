#pragma once
// The arithmetic of the heads-up display, kept apart from drawing so that it
// can be checked without a window: where the pictures and buttons go, which
// sheet frame a button shows, the chat box, the caret's blink and the silence
// warning.

#include "network/Client.hpp"

#include <SFML/Graphics/Rect.hpp>
#include <SFML/System/Vector2.hpp>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace LUM::Components::HudMath {

inline constexpr std::size_t buttonCount = 5;
inline constexpr std::size_t slotCount = 12;
// Every slot shows this frame of the button sheet.
inline constexpr unsigned slotFrame = 15;
// More than this without a packet and the display warns of a lost connection.
inline constexpr std::int64_t silenceLimitMicroseconds = 15'000'000;

// Top-left corners in view units, and the hover areas of the buttons.
struct Layout {
    sf::Vector2f overlay;
    sf::Vector2f frame;
    std::array<sf::Vector2f, buttonCount> buttons;
    std::array<sf::IntRect, buttonCount> buttonAreas;
    std::array<sf::Vector2f, slotCount> slots;
    // The toolbar with its buttons and slots, and the minimap inside its frame: what a click on them
    // must not reach the world through.
    sf::FloatRect toolbar;
    sf::FloatRect minimap;
};

// The bottom frame is centred along the bottom edge, the minimap overlay sits
// 11 units in from the top-right corner; the buttons and slots ride on the
// frame. `cell` is the size of one frame of the button sheet. Pictures larger
// than the view simply stick out past its top or left edge. With `scale` below
// 1 (a small window) every picture, step and hover area shrinks by it; the
// frame keeps to the bottom centre and the overlay to the top-right corner.
[[nodiscard]] Layout computeLayout(sf::Vector2u view, sf::Vector2u frameSize, sf::Vector2u overlaySize,
                                   sf::Vector2u cell, float scale = 1.0f);

// How wide the chat history and the typing line may grow: from the left edge
// to short of the minimap, and never less than 120.
[[nodiscard]] float chatWidth(sf::Vector2f view);

// What the window says when the connection is over, with what the player can
// do next; empty while it lives. `name` is the player's, `server` the address.
[[nodiscard]] std::string connectionNotice(Network::Client::Ending ending, std::uint8_t refusal,
                                           const std::string& name, const std::string& server);

// Button 0 to 4 shows frame 2, 5, 8, 11 or 14, one less while hovered.
[[nodiscard]] unsigned buttonFrame(std::size_t button, bool hovered);

// The box behind the chat line being typed: at least 128 wide, 20 high.
[[nodiscard]] sf::Vector2f chatBoxSize(float textWidth);
[[nodiscard]] sf::Vector2f chatBoxPosition(unsigned viewHeight, unsigned frameHeight);
[[nodiscard]] sf::Vector2f chatTextPosition(unsigned viewHeight, unsigned frameHeight);
// Where the newest history line goes; older lines stack upwards from it.
[[nodiscard]] sf::Vector2f historyPosition(unsigned viewHeight, unsigned frameHeight);

// Whether the caret shows this frame: during the second half of every second.
// Wraps the timer back to 0 once it passes a second; the caller adds the
// frame time afterwards.
[[nodiscard]] bool caretShown(float& caretTimer);

// The two-line warning after more than 15 s of silence, or nothing.
[[nodiscard]] std::optional<std::string> silenceWarning(std::int64_t elapsedMicroseconds);

} // namespace LUM::Components::HudMath
