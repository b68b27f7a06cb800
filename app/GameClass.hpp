#pragma once
// The core component ("LUM.Core"): owns the game window, installs the input
// binds, connects to the server, and runs the frame
// loop: window events become messages, the simulation advances in fixed steps
// of 1/33 s, the camera follows the local player, and the draw messages paint
// the world and then the screen overlay.

#include "app/FrameMath.hpp"
#include "engine/Clock.hpp"
#include "runtime/Component.hpp"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/View.hpp>
#include <SFML/System/String.hpp>
#include <map>
#include <memory>
#include <string>

namespace Vesk {
class Engine;
}

namespace LUM {

class Man;
namespace Network {
class Client;
}

class GameClass final : public Drovel::Component {
public:
    static constexpr const char* componentName = "LUM.Core";

    explicit GameClass(Vesk::Engine* engine);
    ~GameClass() override;

    void onAttached() override;

    // The window's render target; start-up hands it to the engine.
    [[nodiscard]] sf::RenderTarget* getWindow() const { return window.get(); }
    // The world's view as the last frame drew it.
    [[nodiscard]] const sf::View& getWorldView() const { return worldView; }

    // The frame loop for the player of that name; returns the exit code once
    // the window has closed.
    int run(const sf::String& userName);

    // The loop in its three stages, for callers that drive frames themselves:
    // start connects and opens the window, each frame returns whether the
    // window is still open, finish disconnects.
    void start(const sf::String& userName);
    // Frames per second at most, 0 for no limit; before start, or between frames.
    void setFrameLimit(int fps);
    // Keys the player rebound (input name to key name, names checked).
    void setBindOverrides(const std::map<std::string, std::string>& keys);

    // The sender of the game's own lines in the chat history; no player has it.
    static constexpr unsigned gameNoticeSender = 0xFFFFFFFFu;
    bool frame();
    void finish();

private:
    void handleEvents(sf::View& worldView, sf::View& uiView);
    void followCamera(sf::View& worldView);
    void forgetCameraTarget(Drovel::Message& message);

    Drovel::NameId initMessage = 0;
    Drovel::NameId eventMessage = 0;
    Drovel::NameId clickMessage = 0;
    Drovel::NameId updateMessage = 0;
    Drovel::NameId drawMessage = 0;
    Drovel::NameId drawUiMessage = 0;
    Vesk::Engine* engine;
    std::unique_ptr<sf::RenderWindow> window;
    Man* cameraTarget = nullptr;
    int exitCode = 0;
    bool showProfiling = false;
    bool screenshotRequested = false;
    bool rightButton = false;

    std::unique_ptr<Network::Client> client;
    void pace();
    void takeScreenshot();
    void setWindowIcon();
    void drawOverlay();

    Vesk::Time::Clock clock;
    std::int64_t elapsed = 0;
    FrameMath::Accumulator accumulator;
    int frameLimit = 60;
    FrameMath::FramePacer pacer;
    Vesk::Time::Clock pacingClock;
    FrameMath::RateCounter rate;
    sf::Text overlay;
    sf::View worldView;
    sf::View uiView;

    static bool f3Latch;
};

} // namespace LUM
