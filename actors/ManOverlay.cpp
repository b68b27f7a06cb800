/*
 * Gathers name labels queued during a frame and draws them as one batch when the world's draw
 * message reaches this component; the UI message then brings the minimap dots and the notices. The
 * label list holds bare pointers that it does not own, so a character that goes away before the
 * batch is built must be taken out with forget. Queueing has to come before the draw message of
 * the same frame, since that message empties the list whether or not it carries a target.
 */
#include "actors/ManOverlay.hpp"

#include "actors/LabelPage.hpp"
#include "actors/Man.hpp"
#include "actors/RoadManager.hpp"
#include "engine/FontFinder.hpp"
#include "engine/Profiling.hpp"
#include "runtime/Message.hpp"
#include "runtime/PartnerNotice.hpp"
#include "world/Chunk.hpp"
#include "world/DrawMessages.hpp"
#include "world/MapVocabulary.hpp"

#include <SFML/Graphics/RenderTarget.hpp>
#include <algorithm>
#include <cmath>

namespace LUM {

// Set on attaching rather than on construction, so the overlay attached last is the one that get
// returns.
ManOverlay* ManOverlay::current = nullptr;

namespace {

// A dot is a dark square with the player's shirt colour inside.
constexpr float dotOuter = 3.5f;
constexpr float dotInner = 2.0f;
// Dots stay inside the minimap's round picture, clear of its rim.
constexpr float dotRange = 80.0f;
constexpr unsigned noticeSize = 16;

void addSquare(sf::VertexArray& vertices, float x, float y, float half, sf::Color colour) {
    vertices.append(sf::Vertex({x - half, y - half}, colour));
    vertices.append(sf::Vertex({x + half, y - half}, colour));
    vertices.append(sf::Vertex({x + half, y + half}, colour));
    vertices.append(sf::Vertex({x - half, y + half}, colour));
}

} // namespace

ManOverlay::ManOverlay() : Drovel::Component(registeredName), dots(sf::Quads), labelBatch(sf::Triangles) {
    const sf::Font& font = Vesk::FontFinder::getDefaultFont();
    roadNotice.setFont(font);
    roadNotice.setCharacterSize(noticeSize);
    roadNotice.setString("Road mode: click lays a road, right click lifts it, R ends");
    soundNotice.setFont(font);
    soundNotice.setCharacterSize(noticeSize);
    soundNotice.setString("Sound off");
    backdrop.setFillColor(sf::Color(0, 0, 0, 150));
    labels.reserve(256);
}

// Another overlay may have attached since and taken the pointer, so it is cleared only while it
// still names this one.
ManOverlay::~ManOverlay() {
    if (current == this) {
        current = nullptr;
    }
}

void ManOverlay::onAttached() {
    current = this;
    requestMessage(GameMessages::draw.name, [this](Drovel::Message& m) {
        const DrawPayload& frame = Drovel::payloadOf(GameMessages::draw, m);
        if (frame.first) {
            drawLabels(*frame.first);
        } else {
            // Without a target nothing can be drawn, but the queue still has to be emptied, or it
            // would grow from frame to frame and hold on to characters of earlier ones.
            labels.clear();
        }
    });
    changeRequestPriority(getMessageId(GameMessages::draw.name), labelPriority);
    // After the minimap, which draws at -1.
    requestMessage(GameMessages::drawUi.name, [this](Drovel::Message& m) {
        const DrawPayload& frame = Drovel::payloadOf(GameMessages::drawUi, m);
        if (frame.first) {
            drawUi(*frame.first, frame.third);
        }
    });
    requestComponent(RoadManager::registeredName, [this](Drovel::Message& m) { followPartner(m, roads); });
}

void ManOverlay::queueLabel(Man* man) {
    labels.push_back(man);
}

// Takes out every entry for this character, even one queued twice. The pointer is only compared,
// never followed, so the character may already be partly destroyed.
void ManOverlay::forget(const Man* man) {
    labels.erase(std::remove(labels.begin(), labels.end(), man), labels.end());
}

void ManOverlay::showSoundNotice(bool muted) {
    soundNotice.setString(muted ? "Sound off" : "Sound on");
    soundLeft = noticeSeconds;
}

void ManOverlay::drawLabels(sf::RenderTarget& target) {
    static const Vesk::Profiling::Id profile = Vesk::Profiling::getId("ManOverlay::drawLabels()");
    const Vesk::Profiling::Block block(profile);
    // One draw for every label, from the label page. A page that starts anew while the labels are
    // added has lost those added before it: they are added again.
    LabelPage& page = LabelPage::get();
    // Usually one pass is enough. When the generation changed during the first, the second builds
    // the batch from nothing, and labels painted under the older generation paint themselves
    // again. There is no third pass, so the loop ends even if the page changes once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const unsigned generation = page.getGeneration();
        labelBatch.clear();
        for (Man* man : labels) {
            man->addNameLabel(labelBatch);
        }
        if (page.getGeneration() == generation) {
            break;
        }
    }
    // The batch holds finished vertices, so the characters are no longer needed. The batch itself
    // stays filled until the next call, for getDrawnLabels.
    labels.clear();
    if (labelBatch.getVertexCount() > 0 && page.getTexture() != nullptr) {
        target.draw(labelBatch, sf::RenderStates(page.getTexture()));
    }
}

// Works in tiles first and then scales to minimap pixels. With the player at tile 120.5 and half
// the map being 50, the origin is floor(70.5) = 70, so the player's own place lies 50.5 tiles from
// the left edge. dotX and dotY are written even when the answer is false.
bool ManOverlay::minimapDot(float viewWidth, float centreX, float centreY, float x, float y, float& dotX,
                            float& dotY) {
    const float size = static_cast<float>(Chunk::minimapSize);
    const float scale = size / static_cast<float>(Chunk::minimapTiles);
    // The minimap shows whole tiles from the one 50 tiles up and left of the player's.
    const float half = static_cast<float>(Chunk::minimapTiles / 2);
    const float originX = std::floor(std::clamp(centreX / tileSize - half, -1e9f, 1e9f));
    const float originY = std::floor(std::clamp(centreY / tileSize - half, -1e9f, 1e9f));
    const float left = viewWidth - size - Chunk::minimapMargin;
    const float top = Chunk::minimapMargin;
    // The origin is a whole tile but the other player's position keeps its fraction, so a dot
    // glides within a tile instead of hopping from one to the next.
    dotX = left + (x / tileSize - originX) * scale;
    dotY = top + (y / tileSize - originY) * scale;
    const float dx = dotX - (left + size / 2);
    const float dy = dotY - (top + size / 2);
    // Comparing squares avoids a root, and a dot exactly at the range still counts. Only its
    // centre is tested: a corner can reach about 85 pixels out, 80 plus 3.5 times the root of two.
    return dx * dx + dy * dy <= dotRange * dotRange;
}

void ManOverlay::drawDots(sf::RenderTarget& target) {
    const Man* self = nullptr;
    for (const Man* man : Man::getCharacters()) {
        if (man->isLocal()) {
            self = man;
        }
    }
    // The first loop has to finish before any dot is placed, since every dot is measured from the
    // local player. Without that player or its body there is no centre, and no dots are drawn.
    if (self == nullptr || self->getPhysical() == nullptr) {
        return;
    }
    const Vesk::Math::Vector3 centre = self->getPosition();
    const float viewWidth = target.getView().getSize().x;
    dots.clear();
    for (const Man* man : Man::getCharacters()) {
        if (man == self || man->getPhysical() == nullptr) {
            continue;
        }
        const Vesk::Math::Vector3 at = man->getDrawnPosition();
        float x = 0;
        float y = 0;
        if (minimapDot(viewWidth, centre.x, centre.y, at.x, at.y, x, y)) {
            // Squares in one array are painted in the order they were added, so the dark one must
            // come first; the shirt colour then leaves a rim 1.5 pixels wide.
            addSquare(dots, x, y, dotOuter, sf::Color(20, 16, 20));
            addSquare(dots, x, y, dotInner, man->getLook().shirt);
        }
    }
    if (dots.getVertexCount() > 0) {
        target.draw(dots);
    }
}

void ManOverlay::drawNotice(sf::RenderTarget& target, sf::Text& text, float y, std::uint8_t alpha) {
    const sf::FloatRect bounds = text.getLocalBounds();
    // Centred in the width the minimap leaves free.
    const float width =
        target.getView().getSize().x - static_cast<float>(Chunk::minimapSize) - 2 * Chunk::minimapMargin;
    // Subtracting bounds.left puts the visible letters, not the text's origin, in the middle. With
    // 800 free, a text 200 wide and a left of 1, the position is 299 and the letters start at 300.
    // Rounding keeps the glyphs on whole pixels.
    text.setPosition(std::round((width - bounds.width) / 2 - bounds.left), y);
    text.setFillColor(sf::Color(255, 255, 255, alpha));
    // The letters begin bounds.top below the text's position, so that gap is part of the height.
    // The box runs from 4 above y to 8 below the letters, and 10 beyond them on either side.
    backdrop.setSize({bounds.width + 20, bounds.height + bounds.top + 12});
    backdrop.setPosition(text.getPosition().x + bounds.left - 10, y - 4);
    // Fades the box along with the text: alpha 255 gives the full 150, alpha 128 gives 75.
    backdrop.setFillColor(sf::Color(0, 0, 0, static_cast<std::uint8_t>(alpha * 150 / 255)));
    target.draw(backdrop);
    target.draw(text);
}

void ManOverlay::drawUi(sf::RenderTarget& target, float seconds) {
    static const Vesk::Profiling::Id profile = Vesk::Profiling::getId("ManOverlay::drawUi()");
    const Vesk::Profiling::Block block(profile);
    drawDots(target);
    // Below the silence warning at the top of the screen.
    if (roads != nullptr && roads->isRoadMode()) {
        drawNotice(target, roadNotice, 44, 255);
    }
    if (soundLeft > 0.0f) {
        soundLeft -= seconds;
        // Full strength until half a second is left, then a straight fade: 0.25 s left gives 127.
        // The last step can take soundLeft below zero, and the clamp keeps that from reaching the
        // cast to an unsigned byte.
        const float alpha = std::clamp(soundLeft / 0.5f, 0.0f, 1.0f) * 255.0f;
        drawNotice(target, soundNotice, 80, static_cast<std::uint8_t>(alpha));
    }
}

} // namespace LUM
