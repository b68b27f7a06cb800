#include "app/GameClass.hpp"

#include "actors/ClickMessage.hpp"
#include "actors/Man.hpp"
#include "app/FrameMath.hpp"
#include "engine/Clock.hpp"
#include "engine/Engine.hpp"
#include "engine/FontFinder.hpp"
#include "engine/InputManager.hpp"
#include "engine/Profiling.hpp"
#include "network/Client.hpp"
#include "runtime/EntitySystem.hpp"
#include "world/DrawMessages.hpp"

#include <SFML/Graphics/Text.hpp>
#include <SFML/Window/Event.hpp>
#include <boost/nowide/iostream.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace LUM {

bool GameClass::f3Latch = false;

namespace {

// Ctrl+C in the console, or a session ending, asks the game to stop: it then
// closes its window and leaves as if the window had been closed, saying
// goodbye to the server instead of vanishing from it.
volatile std::sig_atomic_t stopRequested = 0;
extern "C" void requestStop(int) {
    stopRequested = 1;
}

// Six named inputs: the keyboard first, joystick 0 as the second set.
constexpr const char* defaultBinds = R"({
    "Binds": ["Up", "Down", "Left", "Right", "Run", "Jump"],
    "Primary": [
        {"Input": "Up", "Key": {"Key": "W"}},
        {"Input": "Down", "Key": {"Key": "S"}},
        {"Input": "Left", "Key": {"Key": "A"}},
        {"Input": "Right", "Key": {"Key": "D"}},
        {"Input": "Run", "Key": {"Key": "LShift"}},
        {"Input": "Jump", "Key": {"Key": "Space"}}
    ],
    "Secondary": [
        {"Input": "Up", "Axis": {"Joystick": 0, "Axis": "Y-"}},
        {"Input": "Down", "Axis": {"Joystick": 0, "Axis": "Y+"}},
        {"Input": "Left", "Axis": {"Joystick": 0, "Axis": "X-"}},
        {"Input": "Right", "Axis": {"Joystick": 0, "Axis": "X+"}},
        {"Input": "Run", "Axis": {"Joystick": 0, "Axis": "Z+"}},
        {"Input": "Jump", "Button": {"Joystick": 0, "Button": 1}}
    ]
})";

constexpr sf::Keyboard::Key profilingKey = sf::Keyboard::F3;

sf::FloatRect visibleRect(const sf::View& view) {
    return {view.getCenter() - view.getSize() / 2.0f, view.getSize()};
}

std::string loginName() {
    if (const char* user = std::getenv("USER"); user && *user)
        return user;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name && *entry->pw_name)
        return entry->pw_name;
    return "Player";
}

} // namespace

sf::String readUserName() {
    boost::nowide::cout << "Please enter your preferred username: " << std::flush;
    std::string word;
    if (!(boost::nowide::cin >> word) || word.empty()) {
        word = loginName();
        boost::nowide::cout << word << '\n';
    }
    return sf::String::fromUtf8(word.begin(), word.end());
}

GameClass::GameClass(Vesk::Engine* engine)
    : Drovel::Component(componentName), engine(engine), window(std::make_unique<sf::RenderWindow>()) {
    if (auto* input = engine->getService<Vesk::InputManager>())
        input->parseBinds(defaultBinds);
}

GameClass::~GameClass() = default;

void GameClass::onAttached() {
    initMessage = getMessageId("LUM.Game.Init");
    eventMessage = getMessageId("LUM.Game.Event");
    clickMessage = getMessageId(GameMessages::click.name);
    updateMessage = getMessageId("LUM.Game.Update");
    drawMessage = getMessageId(GameMessages::draw.name);
    drawUiMessage = getMessageId(GameMessages::drawUi.name);
}

void GameClass::forgetCameraTarget(Drovel::Message& message) {
    if (message.type == Drovel::MessageType::ComponentRemoved && message.sender == cameraTarget)
        cameraTarget = nullptr;
}

int GameClass::run() {
    start(readUserName());
    while (frame()) {
    }
    finish();
    return exitCode;
}

void GameClass::start(const sf::String& userName) {
    client = std::make_unique<Network::Client>(
        Network::Endpoint(engine->getServerHost(), engine->getServerPort()));
    engine->addService<Network::Client>(client.get());
    client->connect(userName);

    // The local player's character carries the HUD and the player's name.
    Drovel::Message reply = askGlobal("Man.GetLocalPlayer");
    const Drovel::EntityId player = reply.sender ? reply.sender->owner : owner;
    if (player != 0 && entitySystem->isValid(player)) {
        entitySystem->addComponent(player, "LUM.Components.UI");
        sendMessageToEntity(player, "Man.SetName", std::make_tuple(0u, userName));
    }
    // A character that disappears must not stay the camera's target.
    requestComponent(
        "LUM.Game.Man", [this](Drovel::Message& m) { forgetCameraTarget(m); }, false);

    window->create(sf::VideoMode(800, 600, 32), "Lumenfold",
                   sf::Style::Titlebar | sf::Style::Resize | sf::Style::Close);

    // Where the driver can wait for the screen's refresh, it paces the frames;
    // where it cannot (a bare X server, a software renderer) the limiter does.
    // With vertical sync working, the limiter finds each frame already late
    // enough and never sleeps, unless the limit is below the refresh rate.
    window->setVerticalSyncEnabled(frameLimit > 0);
    pacer = FrameMath::FramePacer(frameLimit);
    pacingClock.restart();

    elapsed = 0;
    accumulator = FrameMath::Accumulator();
    rate = FrameMath::RateCounter();

    overlay.setFont(Vesk::FontFinder::getDefaultFont());
    overlay.setCharacterSize(12);
    overlay.setPosition(128, 0);

    worldView = sf::View(sf::Vector2f(11520, 11520), sf::Vector2f(window->getSize()) * 2.0f);
    uiView = window->getDefaultView();

    stopRequested = 0;
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);

    sendGlobalMessage(initMessage);
    clock.restart();
}

bool GameClass::frame() {
    if (stopRequested)
        window->close();
    if (!window->isOpen())
        return false;
    Vesk::Profiling::reset();
    FrameMath::FrameCount counted{};
    {
        Vesk::Profiling::Block frameBlock("Frame");
        {
            Vesk::Profiling::Block block("Events");
            handleEvents(worldView, uiView);
        }
        {
            Vesk::Profiling::Block block("Update");
            while (accumulator.takeStep()) {
                client->update();
                sendGlobalMessage(updateMessage, 1.0f / 33.0f);
                engine->update(1.0f / 33.0f);
            }
        }
        followCamera(worldView);
        {
            Vesk::Profiling::Block block("Draw");
            const float frameSeconds = static_cast<float>(elapsed) / 1e6f;
            if (window->isOpen()) {
                window->setView(worldView);
                sendGlobalMessage(drawMessage,
                                  DrawPayload{window.get(), visibleRect(worldView), frameSeconds});
                window->setView(uiView);
                sendGlobalMessage(drawUiMessage,
                                  DrawPayload{window.get(), visibleRect(uiView), frameSeconds});
                if (showProfiling) {
                    Vesk::Profiling::Block overlayBlock("Profiling::draw()");
                    window->draw(overlay);
                }
                window->display();
            }
        }
        pace();
        counted = FrameMath::countFrame(clock.restart(), accumulator, rate);
        elapsed = counted.counted;
    }
    if (counted.rateRefreshed && showProfiling) {
        char fps[32];
        std::snprintf(fps, sizeof fps, "%d FPS", rate.rate());
        overlay.setString(Vesk::Profiling::getStats() + "\n\n" + fps);
    }
    return window->isOpen();
}

void GameClass::pace() {
    Vesk::Profiling::Block block("Waiting");
    const std::int64_t sleep = pacer.wait(pacingClock.getElapsed());
    if (sleep > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(sleep));
}

void GameClass::finish() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (window->isOpen())
        window->close();
    engine->removeService<Network::Client>();
    client.reset(); // says goodbye and joins the network threads
}

void GameClass::handleEvents(sf::View& worldView, sf::View& uiView) {
    sf::Event event;
    while (window->pollEvent(event)) {
        switch (event.type) {
        case sf::Event::Closed:
            window->close();
            break;
        case sf::Event::GainedFocus:
            engine->focus = true;
            break;
        case sf::Event::LostFocus:
            engine->focus = false;
            break;
        case sf::Event::Resized:
            worldView.setSize(
                FrameMath::resizedWorldView(worldView.getSize(), event.size.width, event.size.height));
            uiView.setSize(static_cast<float>(event.size.width), static_cast<float>(event.size.height));
            uiView.setCenter(static_cast<float>(event.size.width) / 2,
                             static_cast<float>(event.size.height) / 2);
            break;
        default:
            sendGlobalMessage(eventMessage, event);
            break;
        }

        if (event.type == sf::Event::KeyPressed && event.key.code == profilingKey && !f3Latch) {
            showProfiling = !showProfiling;
            f3Latch = true;
        } else if (event.type == sf::Event::KeyReleased && event.key.code == profilingKey) {
            f3Latch = false;
        } else if (event.type == sf::Event::MouseButtonPressed) {
            if (event.mouseButton.button == sf::Mouse::Left)
                rightButton = false;
            else if (event.mouseButton.button == sf::Mouse::Right)
                rightButton = true;
            const sf::Vector2f point =
                FrameMath::clickToWorld(worldView.getCenter(), worldView.getSize(),
                                        {event.mouseButton.x, event.mouseButton.y}, window->getSize());
            sendGlobalMessage(clickMessage, ClickPayload{point, rightButton});
        }
    }
}

void GameClass::followCamera(sf::View& worldView) {
    if (cameraTarget) {
        const Vesk::Math::Vector3 position = cameraTarget->getPosition();
        worldView.setCenter(FrameMath::cameraCenter({position.x, position.y}, worldView.getSize()));
        return;
    }
    for (Drovel::EntityId entity = 1; entity < entitySystem->getEntityCount(); ++entity) {
        if (!entitySystem->isValid(entity))
            continue;
        const auto men = entitySystem->getEntityComponents(entity, "LUM.Game.Man");
        if (!men.empty()) {
            cameraTarget = static_cast<Man*>(men.front());
            return;
        }
    }
}

} // namespace LUM
