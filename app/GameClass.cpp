/*
 * Runs the game from window to network client, one frame at a time. start() builds the client,
 * window, views and timers, frame() is then called until it returns false, and finish() takes the
 * client down; run() does all three. Within a frame, events are handled first, then the due
 * simulation steps run, the camera moves, both views are drawn and the loop waits. The time
 * measured at the end of one frame decides how many steps the next one runs.
 */
#include "app/GameClass.hpp"

#include "actors/ClickMessage.hpp"
#include "actors/Man.hpp"
#include "app/Binds.hpp"
#include "app/FrameMath.hpp"
#include "app/Screenshot.hpp"
#include "engine/Clock.hpp"
#include "engine/Engine.hpp"
#include "engine/FontFinder.hpp"
#include "engine/InputManager.hpp"
#include "engine/Profiling.hpp"
#include "network/Client.hpp"
#include "runtime/EntitySystem.hpp"
#include "world/AssetFiles.hpp"
#include "world/DrawMessages.hpp"
#include "world/ScreenLayout.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/Window/Event.hpp>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

namespace LUM {

// Set while F3 is held, because a held key may repeat its press event and would otherwise flip the
// overlay over and over.
bool GameClass::f3Latch = false;

namespace {

// Ctrl+C in the console, or a session ending, asks the game to stop: it then
// closes its window and leaves as if the window had been closed, saying
// goodbye to the server instead of vanishing from it.
volatile std::sig_atomic_t stopRequested = 0;
// A signal handler may do very little, so it only sets the flag; frame() reads it and closes the
// window from the normal flow.
extern "C" void requestStop(int) {
    stopRequested = 1;
}

constexpr sf::Keyboard::Key profilingKey = sf::Keyboard::F3;
constexpr sf::Keyboard::Key screenshotKey = sf::Keyboard::F12;

sf::FloatRect visibleRect(const sf::View& view) {
    return {view.getCenter() - view.getSize() / 2.0f, view.getSize()};
}

} // namespace

// The window object exists from here on but is not open until start(), so getWindow() returns a
// usable pointer early and other methods check isOpen() first.
GameClass::GameClass(Vesk::Engine* engine)
    : Drovel::Component(componentName), engine(engine), window(std::make_unique<sf::RenderWindow>()) {
    if (auto* input = engine->getService<Vesk::InputManager>())
        input->parseBinds(Binds::text());
}

GameClass::~GameClass() = default;

// An empty map leaves the binds parsed by the constructor in place. Otherwise the whole text is
// parsed again, with the unchanged keys at their defaults.
void GameClass::setBindOverrides(const std::map<std::string, std::string>& keys) {
    if (keys.empty())
        return;
    if (auto* input = engine->getService<Vesk::InputManager>())
        input->parseBinds(Binds::text(keys));
}

// Ids are looked up once here, so the messages sent every frame need no lookup by name. This has
// to happen before start(), which sends the first of them.
void GameClass::onAttached() {
    initMessage = getMessageId("LUM.Game.Init");
    eventMessage = getMessageId("LUM.Game.Event");
    clickMessage = getMessageId(GameMessages::click.name);
    updateMessage = getMessageId("LUM.Game.Update");
    drawMessage = getMessageId(GameMessages::draw.name);
    drawUiMessage = getMessageId(GameMessages::drawUi.name);
    // The game's own lines in the chat history go out under its name.
    requestMessage(
        "Man.GetName",
        [](Drovel::Message& m) {
            // The cast needs the payload to be exactly an unsigned int and throws for another
            // type. Other senders are left unhandled here.
            if (boost::any_cast<unsigned int>(m.payload) == gameNoticeSender)
                m.handle(sf::String("Lumenfold"));
        },
        false);
}

// Only the pointer is compared, so this works while the component is being removed. With the
// target cleared, followCamera() searches again instead of reading a dead object.
void GameClass::forgetCameraTarget(Drovel::Message& message) {
    if (message.type == Drovel::MessageType::ComponentRemoved && message.sender == cameraTarget)
        cameraTarget = nullptr;
}

int GameClass::run(const sf::String& userName) {
    start(userName);
    while (frame()) {
    }
    finish();
    return exitCode;
}

void GameClass::start(const sf::String& userName) {
    std::vector<Network::Endpoint> servers;
    for (const Vesk::ServerAddress& server : engine->getServers())
        servers.emplace_back(server.host, server.port);
    // The engine is given a raw pointer while this class keeps ownership, so finish() must remove
    // the service before it frees the client.
    client = std::make_unique<Network::Client>(std::move(servers));
    engine->addService<Network::Client>(client.get());
    client->connect(userName);

    // The local player's character carries the HUD and the player's name.
    Drovel::Message reply = askGlobal("Man.GetLocalPlayer");
    // When nobody answers, the sender is null and this component's own entity is used instead.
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
    setWindowIcon();

    // Where the driver can wait for the screen's refresh, it paces the frames;
    // where it cannot (a bare X server, a software renderer) the limiter does.
    // With vertical sync working, the limiter finds each frame already late
    // enough and never sleeps, unless the limit is below the refresh rate.
    window->setVerticalSyncEnabled(frameLimit > 0);
    // The pacer and its clock start over together: a due time taken from the old clock would mean
    // nothing after the restart.
    pacer = FrameMath::FramePacer(frameLimit);
    pacingClock.restart();

    elapsed = 0;
    accumulator = FrameMath::Accumulator();
    rate = FrameMath::RateCounter();

    overlay.setFont(Vesk::FontFinder::getDefaultFont());
    overlay.setCharacterSize(12);
    overlay.setPosition(128, 0);

    // Starts at the middle of the world, 23040 / 2 = 11520, showing two world units per pixel: a
    // window of 800 by 600 sees 1600 by 1200.
    worldView = sf::View(sf::Vector2f(11520, 11520), sf::Vector2f(window->getSize()) * 2.0f);
    uiView = window->getDefaultView();

    // Cleared before the handlers go in, so a stop request left from an earlier run cannot close
    // the new window at once.
    stopRequested = 0;
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);

    // Sent once the client, window and views exist, so receivers may use them. The clock restarts
    // after it, which keeps set-up time out of the first frame.
    sendGlobalMessage(initMessage);
    clock.restart();
}

bool GameClass::frame() {
    // Closing here makes the next check return false, so a stop request ends the loop before
    // anything is updated or drawn.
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
            // A frame adds at most 50000 and the loop leaves at most 30303 banked, so no frame
            // runs more than two steps. The very first frame runs none, as nothing has been
            // counted yet.
            while (accumulator.takeStep()) {
                // Each step updates the client first, then the components by message, then the
                // engine.
                client->update();
                sendGlobalMessage(updateMessage, 1.0f / 33.0f);
                engine->update(1.0f / 33.0f);
            }
        }
        // After the updates and before drawing, so the view matches the positions about to be
        // drawn.
        followCamera(worldView);
        {
            Vesk::Profiling::Block block("Draw");
            // This is the previous frame's time after clamping, never above 0.05 s, since the
            // current frame has not finished.
            const float frameSeconds = static_cast<float>(elapsed) / 1e6f;
            // An event or an update may have closed the window during this frame.
            if (window->isOpen()) {
                window->setView(worldView);
                sendGlobalMessage(drawMessage,
                                  DrawPayload{window.get(), visibleRect(worldView), frameSeconds});
                window->setView(uiView);
                sendGlobalMessage(drawUiMessage,
                                  DrawPayload{window.get(), visibleRect(uiView), frameSeconds});
                if (showProfiling) {
                    Vesk::Profiling::Block overlayBlock("Profiling::draw()");
                    drawOverlay();
                }
                if (screenshotRequested)
                    takeScreenshot();
                window->display();
            }
        }
        // The wait comes before the clock is read, so slept time counts as frame time and the
        // simulation keeps up with real time.
        pace();
        counted = FrameMath::countFrame(clock.restart(), accumulator, rate);
        elapsed = counted.counted;
    }
    // The text changes only when the rate does, which keeps it readable. The Frame block has ended
    // by this point, and the timings shown are those of this single frame, not an average.
    if (counted.rateRefreshed && showProfiling) {
        char fps[32];
        std::snprintf(fps, sizeof fps, "%d FPS", rate.rate());
        overlay.setString(Vesk::Profiling::getStats() + "\n\n" + fps);
    }
    return window->isOpen();
}

void GameClass::drawOverlay() {
    // On a dark band, left of the minimap: shifted left, and then made smaller, when it would reach it.
    const sf::Vector2f view = uiView.getSize();
    const float room = ScreenLayout::minimap(view).left - 8.0f;
    overlay.setScale(1.0f, 1.0f);
    // Local bounds ignore the scale, so the needed width is measured at full size.
    const sf::FloatRect bounds = overlay.getLocalBounds();
    const float needed = bounds.left + bounds.width + 8.0f;
    float x = 128.0f;
    float shrink = 1.0f;
    // With 500 needed and room up to 600, x moves from 128 to 100 and the text keeps its size.
    // With room up to 400, x stops at 4 and the scale becomes 396 / 500 = 0.792. Below a scale of
    // 0.5 it shrinks no further and may reach the minimap.
    if (x + needed > room) {
        x = std::max(4.0f, room - needed);
        if (x + needed > room)
            shrink = std::max(0.5f, (room - x) / needed);
    }
    overlay.setScale(shrink, shrink);
    // The margin shrinks with the text, so the band and its contents stay in proportion.
    overlay.setPosition(x + 4.0f * shrink, 0.0f);
    sf::RectangleShape backdrop(sf::Vector2f(needed * shrink, (bounds.top + bounds.height + 6.0f) * shrink));
    backdrop.setPosition(x, 0.0f);
    backdrop.setFillColor(sf::Color(0, 0, 0, 150));
    window->draw(backdrop);
    window->draw(overlay);
}

void GameClass::setWindowIcon() {
    std::error_code error;
    // Assets generated before the icon existed leave the desktop's default.
    if (!std::filesystem::is_regular_file(AssetFiles::icon, error))
        return;
    sf::Image icon;
    if (icon.loadFromFile(AssetFiles::icon))
        window->setIcon(icon.getSize().x, icon.getSize().y, icon.getPixelsPtr());
}

void GameClass::takeScreenshot() {
    // Taken from the finished frame before it is shown, HUD and all.
    screenshotRequested = false;
    sf::Texture frame;
    Screenshot::Result result;
    // The texture must be as large as the window before the window can be copied into it. A
    // failure still reaches the chat as a message.
    if (frame.create(window->getSize().x, window->getSize().y)) {
        frame.update(*window);
        result = Screenshot::save(frame.copyToImage(), Screenshot::folder(), std::time(nullptr));
    } else {
        result.message = "Could not save the screenshot: the window could not be copied";
    }
    const std::string& line = result.message;
    sendGlobalMessage("LUM.Chat.Message",
                      std::make_tuple(gameNoticeSender, sf::String::fromUtf8(line.begin(), line.end())));
}

// A new pacer forgets the old due time, so the next frame starts without a wait. Before the window
// is open only the values are stored, and start() applies vertical sync.
void GameClass::setFrameLimit(int fps) {
    frameLimit = fps;
    pacer = FrameMath::FramePacer(frameLimit);
    if (window->isOpen())
        window->setVerticalSyncEnabled(frameLimit > 0);
}

void GameClass::pace() {
    Vesk::Profiling::Block block("Waiting");
    const std::int64_t sleep = pacer.wait(pacingClock.getElapsed());
    if (sleep > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(sleep));
}

void GameClass::finish() {
    // Default handling returns first, so a second Ctrl+C during a slow disconnect ends the
    // process.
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
        // Esc closes an open chat line first; only with none open does it quit a game that cannot go on.
        const bool escape = event.type == sf::Event::KeyPressed && event.key.code == sf::Keyboard::Escape;
        // Asked before the event is passed on, because a receiver may close the chat line on this
        // same key press and the answer would then come too late. The chat is only asked when Esc
        // was pressed and the client has an ending.
        const bool quitAsked = escape && client->getEnding() != Network::Client::Ending::None &&
                               !askGlobal("ChatMessage").handled;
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
            // The world view keeps its height and follows the new aspect, while the screen view
            // below maps one unit to one pixel with (0, 0) at the top left.
            worldView.setSize(
                FrameMath::resizedWorldView(worldView.getSize(), event.size.width, event.size.height));
            uiView.setSize(static_cast<float>(event.size.width), static_cast<float>(event.size.height));
            uiView.setCenter(static_cast<float>(event.size.width) / 2,
                             static_cast<float>(event.size.height) / 2);
            break;
        default:
            // Keys and mouse buttons also pass through here, so components see them before the
            // game's own handling below.
            sendGlobalMessage(eventMessage, event);
            break;
        }

        if (event.type == sf::Event::KeyPressed && event.key.code == profilingKey && !f3Latch) {
            showProfiling = !showProfiling;
            f3Latch = true;
        } else if (event.type == sf::Event::KeyReleased && event.key.code == profilingKey) {
            f3Latch = false;
        } else if (event.type == sf::Event::KeyPressed && event.key.code == screenshotKey) {
            screenshotRequested = true;
        } else if (quitAsked) {
            // The window says why the game cannot go on, and that Esc leaves it.
            window->close();
        } else if (event.type == sf::Event::MouseButtonPressed) {
            if (event.mouseButton.button == sf::Mouse::Left)
                rightButton = false;
            else if (event.mouseButton.button == sf::Mouse::Right)
                rightButton = true;
            // The toolbar, the minimap and the open chat line take their own clicks.
            if (askGlobal("LUM.Hud.Covers", sf::Vector2i(event.mouseButton.x, event.mouseButton.y)).handled)
                continue;
            // The world view is used even though the screen view was the last one set on the
            // window, since a click names a place in the world.
            const sf::Vector2f point =
                FrameMath::clickToWorld(worldView.getCenter(), worldView.getSize(),
                                        {event.mouseButton.x, event.mouseButton.y}, window->getSize());
            sendGlobalMessage(clickMessage, ClickPayload{point, rightButton});
        }
    }
}

void GameClass::followCamera(sf::View& worldView) {
    // With no target, this call only looks for one; the view starts to follow on the next frame.
    if (cameraTarget) {
        const Vesk::Math::Vector3 position = cameraTarget->getPosition();
        worldView.setCenter(FrameMath::cameraCenter({position.x, position.y}, worldView.getSize()));
        return;
    }
    // Ids start at 1, as 0 stands for no entity. The lowest valid id with such a component is
    // taken, and the pointer is kept so that later frames skip the search.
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
