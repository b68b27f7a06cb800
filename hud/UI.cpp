#include "hud/UI.hpp"

#include "engine/ClockImpl.hpp"
#include "engine/Engine.hpp"
#include "engine/File.hpp"
#include "engine/FontFinder.hpp"
#include "engine/Profiling.hpp"
#include "engine/SoundEffects.hpp"
#include "engine/WordFilter.hpp"
#include "network/Client.hpp"
#include "network/channels/ConsoleText.hpp"
#include "runtime/Message.hpp"
#include "world/AssetFiles.hpp"
#include "world/DrawMessages.hpp"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Window/Event.hpp>
#include <boost/any.hpp>
#include <boost/nowide/iostream.hpp>
#include <iostream>
#include <string>
#include <tuple>

namespace LUM::Components {

ChatHistory UI::chatLog;
float UI::caretTimer = 0.0f;

namespace {

constexpr unsigned textSize = 12;
constexpr float lineSpacing = 16.0f;

void loadTexture(sf::Texture& texture, const char* path) {
    Vesk::File file(path, 0, true);
    if (!file || !texture.loadFromStream(file)) {
        std::cerr << "UI: could not load \"" << path << "\"; drawing without it\n";
    }
}

std::string toUtf8(const sf::String& text) {
    const auto bytes = text.toUtf8();
    return std::string(bytes.begin(), bytes.end());
}

sf::String fromUtf8(const std::string& text) {
    return sf::String::fromUtf8(text.begin(), text.end());
}

// Drawn four times in a dark shade around its place, then in white on it, so
// the line reads on grass and water alike.
void drawOutlined(sf::RenderTarget& target, sf::Text& text, std::uint8_t alpha,
                  sf::Color fill = sf::Color::White) {
    const sf::Vector2f place = text.getPosition();
    text.setFillColor(sf::Color(45, 45, 45, alpha));
    for (const sf::Vector2f offset : {sf::Vector2f(1.5f, 1.5f), sf::Vector2f(-1.5f, 1.5f),
                                      sf::Vector2f(-1.5f, -1.5f), sf::Vector2f(1.5f, -1.5f)}) {
        text.setPosition(place + offset);
        target.draw(text);
    }
    text.setPosition(place);
    fill.a = alpha;
    text.setFillColor(fill);
    target.draw(text);
}

// News of players coming and going, apart from what they say.
const sf::Color noticeColour(255, 214, 96);

} // namespace

UI::UI() : Drovel::Component(componentName), clock([] { return Vesk::Time::ClockImpl::now(); }) {
    if (!buttonSheet.loadFromFile(AssetFiles::hudButtons, 16, 1)) {
        std::cerr << "UI: could not load \"" << AssetFiles::hudButtons << "\"; drawing without it\n";
    }
    loadTexture(frameTexture, AssetFiles::hudFrame);
    loadTexture(minimapOverlay, AssetFiles::minimapOverlay);
}

UI::~UI() = default;

void UI::resetSharedState() {
    chatLog.clear();
    caretTimer = 0.0f;
}

void UI::onAttached() {
    requestMessage(
        "LUM.Game.Event", [this](Drovel::Message& m) { event(m); }, false);
    requestMessage(
        GameMessages::drawUi.name, [this](Drovel::Message& m) { draw(m); }, false);
    requestMessage(
        "LUM.Chat.Message", [this](Drovel::Message& m) { onChatMessage(m); }, false);
    requestMessage(
        "LUM.Player.Joined", [](Drovel::Message& m) { onPlayerNews(m, " joined"); }, false);
    requestMessage(
        "LUM.Player.Left", [](Drovel::Message& m) { onPlayerNews(m, " left"); }, false);
}

void UI::onPlayerNews(Drovel::Message& message, const char* what) {
    sf::String line =
        Network::Channels::withoutControlCharacters(boost::any_cast<const sf::String&>(message.payload));
    filterWords(line);
    line += what;
    chatLog.push(toUtf8(line), ChatHistory::LineKind::Notice);
}

void UI::event(Drovel::Message& message) {
    Vesk::Profiling::Block block("UI::event()");
    const auto& e = boost::any_cast<const sf::Event&>(message.payload);
    if (e.type != sf::Event::MouseMoved) {
        return;
    }
    for (std::size_t i = 0; i < HudMath::buttonCount; ++i) {
        hovered[i] = buttonAreas[i].contains(e.mouseMove.x, e.mouseMove.y);
    }
}

void UI::onChatMessage(Drovel::Message& message) {
    const auto& [player, text] =
        boost::any_cast<const std::tuple<unsigned int, sf::String>&>(message.payload);

    sf::String name = "[Unknown]";
    const Drovel::Message reply = askGlobal("Man.GetName", player);
    if (reply.handled) {
        if (const auto* answer = boost::any_cast<sf::String>(&reply.payload)) {
            name = *answer;
        }
    }
    filterWords(name);
    // The name comes from another player as well; neither part may carry a control character onto the
    // screen or the terminal.
    sf::String line = Network::Channels::withoutControlCharacters(name + ": " + text);
    filterWords(line);

    chatLog.push(toUtf8(line));
    boost::nowide::cout << Network::Channels::toConsoleText(line) << std::endl;
    // A soft blip for a line from someone else; the player's own line needs none.
    if (player != 0) {
        if (Vesk::Engine* engine = Vesk::Engine::getSingleton()) {
            engine->getSounds().playFlat(AssetFiles::chatSound);
        }
    }
}

void UI::draw(Drovel::Message& message) {
    Vesk::Profiling::Block block("UI::draw()");
    const auto& payload = Drovel::payloadOf(GameMessages::drawUi, message);
    if (!payload.first) {
        return;
    }
    sf::RenderTarget& target = *payload.first;
    const sf::Vector2f viewSize = target.getView().getSize();
    const sf::Vector2u view(static_cast<unsigned>(viewSize.x), static_cast<unsigned>(viewSize.y));
    const float dt = payload.third;

    drawPictures(target, view);
    drawChatInput(target, view.y, dt);
    drawHistory(target, view.y, dt);
    drawSilenceWarning(target);
}

void UI::drawPictures(sf::RenderTarget& target, sf::Vector2u view) {
    const HudMath::Layout layout =
        HudMath::computeLayout(view, frameTexture.getSize(), minimapOverlay.getSize(), buttonSheet.getSize());
    sf::Sprite sprite;

    sprite.setTexture(minimapOverlay, true);
    sprite.setPosition(layout.overlay);
    target.draw(sprite);

    sprite.setTexture(frameTexture, true);
    sprite.setPosition(layout.frame);
    target.draw(sprite);

    sprite.setTexture(buttonSheet.getTexture());
    for (std::size_t i = 0; i < HudMath::buttonCount; ++i) {
        sprite.setTextureRect(buttonSheet.getRect(HudMath::buttonFrame(i, hovered[i]), 0));
        sprite.setPosition(layout.buttons[i]);
        target.draw(sprite);
        buttonAreas[i] = layout.buttonAreas[i];
    }
    sprite.setTextureRect(buttonSheet.getRect(HudMath::slotFrame, 0));
    for (const sf::Vector2f slot : layout.slots) {
        sprite.setPosition(slot);
        target.draw(sprite);
    }
}

void UI::drawChatInput(sf::RenderTarget& target, unsigned viewHeight, float dt) {
    const Drovel::Message reply = askGlobal("ChatMessage");
    if (!reply.handled) {
        return;
    }
    const auto* typed = boost::any_cast<sf::String>(&reply.payload);
    if (!typed) {
        return;
    }
    const unsigned frameHeight = frameTexture.getSize().y;
    sf::String shown = *typed;
    if (HudMath::caretShown(caretTimer)) {
        shown += "|";
    }
    sf::Text text(shown, Vesk::FontFinder::getDefaultFont(), textSize);

    sf::RectangleShape box(HudMath::chatBoxSize(text.getLocalBounds().width));
    box.setFillColor(sf::Color(0, 0, 0, 75));
    box.setOutlineColor(sf::Color(0, 0, 0, 95));
    box.setOutlineThickness(1.0f);
    box.setPosition(HudMath::chatBoxPosition(viewHeight, frameHeight));
    target.draw(box);

    caretTimer += dt;
    text.setPosition(HudMath::chatTextPosition(viewHeight, frameHeight));
    target.draw(text);
}

void UI::drawHistory(sf::RenderTarget& target, unsigned viewHeight, float dt) {
    if (chatLog.empty()) {
        return;
    }
    const sf::Vector2f newest = HudMath::historyPosition(viewHeight, frameTexture.getSize().y);
    sf::Text text("", Vesk::FontFinder::getDefaultFont(), textSize);
    chatLog.age(dt, [&](const std::string& line, std::uint8_t alpha, std::size_t index) {
        const sf::Vector2f place(newest.x, newest.y - lineSpacing * static_cast<float>(index));
        // A long history runs off the top of the screen; those lines still age
        // but cost nothing to draw.
        if (place.y < -lineSpacing * 2) {
            return;
        }
        text.setString(fromUtf8(line));
        text.setPosition(place);
        drawOutlined(target, text, alpha,
                     chatLog.kindAt(index) == ChatHistory::LineKind::Notice ? noticeColour
                                                                            : sf::Color::White);
    });
}

void UI::drawSilenceWarning(sf::RenderTarget& target) {
    const Vesk::Engine* engine = Vesk::Engine::getSingleton();
    const auto* client = engine ? engine->getService<Network::Client>() : nullptr;
    if (!client) {
        return;
    }
    const std::int64_t elapsed = clock().getMicroseconds() - client->getLastPacketTime();
    const auto warning = HudMath::silenceWarning(elapsed);
    if (!warning) {
        return;
    }
    sf::Text text(*warning, Vesk::FontFinder::getDefaultFont(), 16);
    text.setFillColor(sf::Color::Red);
    text.setPosition(0, 0);
    target.draw(text);
}

} // namespace LUM::Components
