/*
 * Draws the heads-up display and gathers what it shows from messages. Chat lines and player news
 * are cleaned, filtered and pushed into a history shared by all instances, which ages only as it
 * is drawn. Each draw takes its positions from HudMath and stores the rectangles it used; mouse
 * moves and the covers question are answered from those stored rectangles, so they reflect the
 * last frame drawn. Laid-out texts are kept between frames and rebuilt when their content or width
 * changes.
 */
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
#include "world/ScreenLayout.hpp"

#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Window/Event.hpp>
#include <algorithm>
#include <boost/any.hpp>
#include <boost/nowide/iostream.hpp>
#include <iostream>
#include <string>
#include <tuple>

namespace LUM::Components {

// These two are static, so they outlast a single component and carry over to the next one until
// resetSharedState is called.
ChatHistory UI::chatLog;
float UI::caretTimer = 0.0f;

namespace {

constexpr unsigned textSize = 12;
constexpr unsigned noticeSize = 16;
const sf::Color historyBackdrop(0, 0, 0, 110);

// The picture is decoded within the call, so the stream may close when this returns. After a
// failure the texture keeps its size of zero, and the layout simply treats the picture as having
// no extent.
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
void drawOutlined(sf::RenderTarget& target, ChatText& text, sf::Color colour, std::uint8_t alpha) {
    // The caller sets the position beforehand. The text itself is moved for each pass, so its
    // place is kept here and restored before the last one.
    const sf::Vector2f place = text.getPosition();
    text.setFillColor(sf::Color(45, 45, 45, alpha));
    for (const sf::Vector2f offset : {sf::Vector2f(1.5f, 1.5f), sf::Vector2f(-1.5f, 1.5f),
                                      sf::Vector2f(-1.5f, -1.5f), sf::Vector2f(1.5f, -1.5f)}) {
        text.setPosition(place + offset);
        target.draw(text);
    }
    text.setPosition(place);
    // Combines the colour's own opacity with the fade: a colour at 128 with a fade of 127 gives
    // 63. The product is computed as int, so it cannot wrap at 255.
    colour.a = static_cast<std::uint8_t>(colour.a * alpha / 255);
    text.setFillColor(colour);
    target.draw(text);
}

sf::FloatRect grown(sf::FloatRect area, float by) {
    return {area.left - by, area.top - by, area.width + 2 * by, area.height + 2 * by};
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
    // Handled only when the point lies on the display; a question left unhandled tells the asker
    // that nothing here is in the way. A payload of another type is left unhandled too.
    requestMessage(
        "LUM.Hud.Covers",
        [this](Drovel::Message& m) {
            if (const auto* point = boost::any_cast<sf::Vector2i>(&m.payload); point && covers(*point))
                m.handle(true);
        },
        false);
    // These two lambdas capture nothing, as the news goes into the shared history and needs no
    // instance.
    requestMessage(
        "LUM.Player.Joined", [](Drovel::Message& m) { onPlayerNews(m, " joined"); }, false);
    requestMessage(
        "LUM.Player.Left", [](Drovel::Message& m) { onPlayerNews(m, " left"); }, false);
}

// The rectangles come from the last draw, and the chat box's is empty while nobody is typing.
bool UI::covers(sf::Vector2i point) const {
    const sf::Vector2f at(static_cast<float>(point.x), static_cast<float>(point.y));
    return toolbarArea.contains(at) || minimapArea.contains(at) || chatBoxArea.contains(at);
}

void UI::onPlayerNews(Drovel::Message& message, const char* what) {
    // The payload must hold an sf::String, since this form of any_cast throws on another type. The
    // suffix is added after filtering, so the filter sees only the name.
    sf::String line =
        Network::Channels::withoutControlCharacters(boost::any_cast<const sf::String&>(message.payload));
    filterWords(line);
    line += what;
    chatLog.push(toUtf8(line), noticeColour);
}

void UI::event(Drovel::Message& message) {
    Vesk::Profiling::Block block("UI::event()");
    const auto& e = boost::any_cast<const sf::Event&>(message.payload);
    if (e.type != sf::Event::MouseMoved) {
        return;
    }
    // Hover changes only when the mouse moves: if the layout shifts under a resting pointer, the
    // old state stays until the next move.
    for (std::size_t i = 0; i < HudMath::buttonCount; ++i) {
        hovered[i] = buttonAreas[i].contains(e.mouseMove.x, e.mouseMove.y);
    }
}

void UI::onChatMessage(Drovel::Message& message) {
    const auto& [player, text] =
        boost::any_cast<const std::tuple<unsigned int, sf::String>&>(message.payload);

    sf::String name = "[Unknown]";
    // The name is asked for at the moment the line arrives and stored as text, so a later change
    // of name leaves old lines as they were. Without a usable answer the line is shown as from
    // "[Unknown]".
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
    // Filtered again after joining and cleaning, so the filter sees the whole line that goes to
    // both the history and the console.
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

// Sets scale and frameHeight before any drawing, because the steps below read them. The pictures
// come first so that the texts lie over them, and the connection notice and silence warning come
// last, on top of the chat.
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
    scale = ScreenLayout::scale(viewSize);
    // Follows the frame's drawn height, cut to whole units. If the frame's picture failed to load
    // this is 0 and the chat moves down to the bottom edge.
    frameHeight = static_cast<unsigned>(static_cast<float>(frameTexture.getSize().y) * scale);

    drawPictures(target, view);
    drawChatInput(target, view.y, dt);
    drawHistory(target, viewSize, dt);
    drawConnectionNotice(target, viewSize);
    drawSilenceWarning(target);
}

void UI::drawPictures(sf::RenderTarget& target, sf::Vector2u view) {
    const HudMath::Layout layout = HudMath::computeLayout(
        view, frameTexture.getSize(), minimapOverlay.getSize(), buttonSheet.getSize(), scale);
    toolbarArea = layout.toolbar;
    minimapArea = layout.minimap;
    sf::Sprite sprite;
    sprite.setScale(scale, scale);

    // One sprite serves all the pictures, so true is needed to reset its texture rectangle to the
    // new picture's size; otherwise the next one would be cropped to the previous one's.
    sprite.setTexture(minimapOverlay, true);
    sprite.setPosition(layout.overlay);
    target.draw(sprite);

    sprite.setTexture(frameTexture, true);
    sprite.setPosition(layout.frame);
    target.draw(sprite);

    sprite.setTexture(buttonSheet.getTexture());
    // The frame shown depends on the hover state from the last mouse move, while the areas stored
    // here serve the next one.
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
    // Emptied before the early returns, so a closed chat line does not go on covering the world
    // where its box used to be.
    chatBoxArea = {};
    // Another component owns the line being typed. A handled reply holding an sf::String means
    // typing is under way, even if the string is empty.
    const Drovel::Message reply = askGlobal("ChatMessage");
    if (!reply.handled) {
        return;
    }
    const auto* typed = boost::any_cast<sf::String>(&reply.payload);
    if (!typed) {
        return;
    }
    sf::String line = *typed;
    if (HudMath::caretShown(caretTimer)) {
        line += "|";
    }
    // The box grows with the line up to the chat's width; past it the line's start scrolls out of the box,
    // so that its end, where the caret is, stays in view.
    const float width = HudMath::chatWidth(target.getView().getSize());
    // The caret is part of the compared string, so each blink causes a new layout, as typing does.
    // With a chat width of 581 the text may take 576, and the box's padding brings it back to 581.
    if (line != typedShown || width != typedWidth) {
        typedText = ChatText::tail(line, textSize, width - 5.0f);
        typedShown = line;
        typedWidth = width;
    }
    sf::RectangleShape box(HudMath::chatBoxSize(typedText.width()));
    box.setFillColor(sf::Color(0, 0, 0, 75));
    box.setOutlineColor(sf::Color(0, 0, 0, 95));
    box.setOutlineThickness(1.0f);
    box.setPosition(HudMath::chatBoxPosition(viewHeight, frameHeight));
    target.draw(box);
    // The bounds include the 1 unit outline, so a box 200 by 20 covers 202 by 22; growing by 0
    // leaves them unchanged.
    chatBoxArea = grown(box.getGlobalBounds(), 0.0f);

    // Added after caretShown has read the timer, and only while a line is being typed, so the
    // blink pauses when the chat line is closed.
    caretTimer += dt;
    typedText.setPosition(HudMath::chatTextPosition(viewHeight, frameHeight));
    target.draw(typedText);
}

void UI::drawHistory(sf::RenderTarget& target, sf::Vector2f view, float dt) {
    if (chatLog.empty()) {
        return;
    }
    const float width = HudMath::chatWidth(view);
    // Kept layouts were wrapped for the old width, so a change makes all of them useless. A change
    // of height only moves them.
    if (width != laidOutWidth) {
        laidOut.clear();
        laidOutWidth = width;
    }
    const sf::Vector2f newest = HudMath::historyPosition(static_cast<unsigned>(view.y), frameHeight);
    const float rowHeight = ChatText::rowHeight(textSize);
    // Holds pointers into laidOut for this frame, so it is emptied before entries are added or
    // dropped.
    shown.clear();
    float top = newest.y + rowHeight;
    // top begins at the lower edge of the newest row and climbs by each line's rows. From 473 with
    // rows of 16, a one-row line is placed at 457 and a two-row line above it at 425.
    chatLog.age(dt, [&](const ChatHistory::Line& line, std::uint8_t alpha, std::size_t) {
        // A long history runs off the top of the screen; those lines still age but cost nothing to draw.
        if (top < -rowHeight) {
            return;
        }
        auto found = laidOut.find(line.serial);
        if (found == laidOut.end()) {
            found = laidOut.emplace(line.serial, ChatText(fromUtf8(line.text), textSize, width)).first;
        }
        ChatText& text = found->second;
        top -= rowHeight * static_cast<float>(text.rows());
        text.setPosition(newest.x, top);
        shown.push_back({&text, line.colour, alpha});
    });
    // Lines that went are forgotten with their layout.
    laidOut.erase(laidOut.begin(), laidOut.lower_bound(chatLog.oldestSerial()));
    // Happens when the only line left has just run out: age removes it without a visit.
    if (shown.empty()) {
        return;
    }
    // One translucent band behind the lines shown, as wide as the widest, so they read on any ground.
    float widest = 0.0f;
    for (const Shown& line : shown) {
        widest = std::max(widest, line.text->width());
    }
    // top now marks the upper edge of the oldest line drawn. With the figures 473 and 425 the band
    // is 52 high, reaching 4 below the newest row. It is drawn once, before the texts, so they lie
    // over it.
    sf::RectangleShape backdrop(sf::Vector2f(widest + 8.0f, newest.y + rowHeight - top + 4.0f));
    backdrop.setPosition(newest.x - 4.0f, top);
    backdrop.setFillColor(historyBackdrop);
    target.draw(backdrop);
    for (const Shown& line : shown) {
        drawOutlined(target, *line.text, line.colour, line.alpha);
    }
}

void UI::drawConnectionNotice(sf::RenderTarget& target, sf::Vector2f view) {
    const Vesk::Engine* engine = Vesk::Engine::getSingleton();
    const auto* client = engine ? engine->getService<Network::Client>() : nullptr;
    // Without an engine or a client, or while the connection lives, nothing is drawn.
    if (!client || client->getEnding() == Network::Client::Ending::None) {
        return;
    }
    // Top left, under the silence warning and clear of the minimap, so that the character stays in view.
    const float width = std::max(120.0f, std::min(ScreenLayout::minimap(view).left - 24.0f - 32.0f, 620.0f));
    // Player 0 is the player's own character. If nobody answers, the notice is built with an empty
    // name.
    const Drovel::Message reply = askGlobal("Man.GetName", 0u);
    const auto* name = reply.handled ? boost::any_cast<sf::String>(&reply.payload) : nullptr;
    const std::string notice =
        HudMath::connectionNotice(client->getEnding(), client->getRefusal(),
                                  name ? toUtf8(*name) : std::string(), client->getServer().toString());
    // This runs every frame once the connection has ended, so the wrapped text is kept and rebuilt
    // only when the wording or the room for it changes.
    if (notice != noticeShown || width != noticeWidth) {
        noticeText = ChatText(fromUtf8(notice), noticeSize, width);
        noticeShown = notice;
        noticeWidth = width;
    }
    // With the minimap at 600 the text may be 544 wide; the panel is then 576 and runs from 12 to
    // 588, leaving 12 units before the minimap.
    const sf::Vector2f size(noticeText.width() + 32.0f,
                            ChatText::rowHeight(noticeSize) * static_cast<float>(noticeText.rows()) + 24.0f);
    sf::RectangleShape panel(size);
    panel.setPosition(12.0f, 48.0f);
    panel.setFillColor(sf::Color(20, 16, 12));
    panel.setOutlineColor(sf::Color(230, 190, 90));
    panel.setOutlineThickness(2.0f);
    target.draw(panel);
    // Inset by half the extra width, and by 10 of the 24 extra units of height, which leaves 14
    // below the last row.
    noticeText.setPosition(panel.getPosition() + sf::Vector2f(16.0f, 10.0f));
    noticeText.setFillColor(sf::Color::White);
    target.draw(noticeText);
}

void UI::drawSilenceWarning(sf::RenderTarget& target) {
    const Vesk::Engine* engine = Vesk::Engine::getSingleton();
    const auto* client = engine ? engine->getService<Network::Client>() : nullptr;
    if (!client) {
        return;
    }
    // Both times are in microseconds and must count from the same starting point, or the
    // difference means nothing.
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
