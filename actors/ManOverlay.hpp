#pragma once
// What the local player's character adds over the world for everyone in it: the other players'
// name labels, drawn after every tree so that a player in a forest can still be found; a dot on the
// minimap for every other player within its range; and two notices, one while road mode is on and
// one for a moment after the sound is switched off or on. The local player's character attaches one
// to its own entity; the labels of the other characters wait for it in a list of their own.
//
// Per frame it allocates nothing: the texts and the dots' vertices are kept from frame to frame.

#include "runtime/Component.hpp"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/VertexArray.hpp>
#include <cstdint>
#include <vector>

namespace sf {
class RenderTarget;
}

namespace LUM {

class Man;
class RoadManager;

class ManOverlay final : public Drovel::Component {
public:
    static constexpr const char* registeredName = "LUM.Game.ManOverlay";
    // After every actor of the world, whatever its y.
    static constexpr std::int32_t labelPriority = 1 << 30;
    // How long the sound notice stays, the last half second fading.
    static constexpr float noticeSeconds = 1.5f;

    ManOverlay();
    ~ManOverlay() override;
    void onAttached() override;

    // The overlay of this process, if a local player has one; null otherwise.
    [[nodiscard]] static ManOverlay* get() { return current; }
    // Another player's label, to be drawn above the world this frame.
    void queueLabel(Man* man);
    // A character that goes away leaves the list at once.
    void forget(const Man* man);
    // "Sound off" or "Sound on", shown for a moment.
    void showSoundNotice(bool muted);
    // Draws the labels queued since the last time and empties the list (the world's last draw).
    void drawLabels(sf::RenderTarget& target);
    // The triangles of the labels drawn last, from the label page (LabelPage).
    [[nodiscard]] const sf::VertexArray& getDrawnLabels() const { return labelBatch; }

    // Where another player's dot goes on a minimap whose right edge is at `viewWidth`, with the local
    // player at `centre` (world units); false when it is beyond the minimap's round edge.
    [[nodiscard]] static bool minimapDot(float viewWidth, float centreX, float centreY, float x, float y,
                                         float& dotX, float& dotY);

private:
    void drawUi(sf::RenderTarget& target, float seconds);
    void drawDots(sf::RenderTarget& target);
    void drawNotice(sf::RenderTarget& target, sf::Text& text, float y, std::uint8_t alpha);

    static ManOverlay* current;
    std::vector<Man*> labels;
    RoadManager* roads = nullptr;
    sf::VertexArray dots;
    sf::VertexArray labelBatch;
    sf::Text roadNotice;
    sf::Text soundNotice;
    sf::RectangleShape backdrop;
    float soundLeft = 0.0f;
};

} // namespace LUM
