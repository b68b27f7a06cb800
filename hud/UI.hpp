#pragma once
// The heads-up display over the world: the toolbar frame along the bottom
// with its five hover-lit buttons and twelve slots, the frame around the
// minimap, the chat line being typed with its blinking caret, the fading chat
// history, and a red warning once nothing has come from the server for more
// than 15 seconds. It also keeps the chat history: every chat line is stored
// as "name: text" without control characters and with rude words masked, and
// echoed to the console in UTF-8.
// The history is shared by every UI of the process (there is one).

#include "engine/Spritesheet.hpp"
#include "engine/TimePoint.hpp"
#include "hud/ChatHistory.hpp"
#include "hud/ChatText.hpp"
#include "hud/HudMath.hpp"
#include "runtime/Component.hpp"

#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/System/String.hpp>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sf {
class RenderTarget;
}

namespace LUM::Components {

class UI final : public Drovel::Component {
public:
    static constexpr const char* componentName = "LUM.Components.UI";
    using ClockSource = std::function<Vesk::Time::TimePoint()>;

    // Loads "GUI_spritesheet.png", "GUI_new_frame.png" and "minimapoverlay.png"
    // from the working directory. A picture that fails to load is reported on
    // standard error and left empty; the display still runs without it.
    UI();
    ~UI() override;

    // Listens to "LUM.Game.Event", "LUM.Game.DrawUi" and "LUM.Chat.Message".
    void onAttached() override;

    // Mouse moves light the button under the pointer.
    void event(Drovel::Message& message);
    // Whether the point (in window pixels) lies on the toolbar, the minimap or
    // the open chat line as last drawn: a click there is the display's, not
    // the world's. Answers the question "LUM.Hud.Covers" (sf::Vector2i).
    [[nodiscard]] bool covers(sf::Vector2i point) const;
    // Payload: Vesk::Event3<sf::RenderTarget*, sf::FloatRect, float>.
    void draw(Drovel::Message& message);
    // Payload: std::tuple<unsigned int, sf::String> (player number, text).
    void onChatMessage(Drovel::Message& message);
    // "Ann joined", "Ann left": payload the player's name (sf::String); `what` follows it.
    static void onPlayerNews(Drovel::Message& message, const char* what);

    [[nodiscard]] bool isHovered(std::size_t button) const { return hovered.at(button); }
    [[nodiscard]] const std::array<sf::IntRect, HudMath::buttonCount>& getButtonAreas() const {
        return buttonAreas;
    }

    [[nodiscard]] static ChatHistory& getHistory() { return chatLog; }
    // Empties the shared history and rewinds the caret, as for a new session.
    static void resetSharedState();
    // The clock the silence warning compares the last packet with; the
    // engine's monotonic clock unless replaced.
    void setClock(ClockSource source) { clock = std::move(source); }

private:
    void drawPictures(sf::RenderTarget& target, sf::Vector2u view);
    void drawChatInput(sf::RenderTarget& target, unsigned viewHeight, float dt);
    void drawHistory(sf::RenderTarget& target, sf::Vector2f view, float dt);
    void drawConnectionNotice(sf::RenderTarget& target, sf::Vector2f view);
    void drawSilenceWarning(sf::RenderTarget& target);

    Vesk::Spritesheet buttonSheet;
    sf::Texture frameTexture;
    sf::Texture minimapOverlay;
    std::array<sf::IntRect, HudMath::buttonCount> buttonAreas{};
    std::array<bool, HudMath::buttonCount> hovered{};
    ClockSource clock;
    float scale = 1.0f;
    unsigned frameHeight = 0; // the toolbar's height on screen

    // What a click must not go through, as last drawn; the chat box only while it is open.
    sf::FloatRect toolbarArea;
    sf::FloatRect minimapArea;
    sf::FloatRect chatBoxArea;

    // Chat lines are laid out once, when they arrive or the window's width changes, and kept by serial.
    std::map<std::uint64_t, ChatText> laidOut;
    float laidOutWidth = 0.0f;
    struct Shown {
        ChatText* text;
        sf::Color colour;
        std::uint8_t alpha;
    };
    std::vector<Shown> shown; // this frame's lines, newest first
    // The typing line as last laid out.
    sf::String typedShown;
    float typedWidth = -1.0f;
    ChatText typedText;
    // The connection notice as last laid out.
    std::string noticeShown;
    float noticeWidth = -1.0f;
    ChatText noticeText;

    static ChatHistory chatLog;
    static float caretTimer;
};

} // namespace LUM::Components
