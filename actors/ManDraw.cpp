// Drawing a player character: shadow, body cut at the waterline, hair, the
// ring in the water and the name label of other players.

#include "actors/Man.hpp"
#include "actors/ManMotion.hpp"
#include "actors/ManOverlay.hpp"
#include "actors/PaintedArea.hpp"
#include "engine/FontFinder.hpp"
#include "engine/Profiling.hpp"
#include "engine/Spritesheet.hpp"
#include "world/Physical.hpp"

#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Vertex.hpp>
#include <algorithm>
#include <cmath>

namespace LUM {

namespace {

// The feet of every body frame, where the sprite is anchored.
const sf::Vector2f feet(90, 270);
const sf::Vector2u frameSize(180, 270);
// The label floats this far above the feet.
constexpr float labelLift = 300.0f;

// Draws the sprite's frame only where `area` (in the frame's own coordinates) says its sheet is
// painted, sparing the fill of the clear margins; the sprite is left as it was.
void drawNarrowed(sf::Sprite& sprite, sf::RenderTarget& target, const sf::IntRect& area) {
    const sf::IntRect frame = sprite.getTextureRect();
    sf::IntRect rect;
    sf::Vector2f origin;
    if (!narrowToArea(frame, area, feet, rect, origin)) {
        return;
    }
    sprite.setTextureRect(rect);
    sprite.setOrigin(origin);
    target.draw(sprite);
    sprite.setTextureRect(frame);
    sprite.setOrigin(feet);
}

// One quad of `rect` of the texture, drawn with its `origin` point at `at`, in `colour`.
void setQuad(sf::Vertex* quad, const sf::IntRect& rect, sf::Vector2f origin, sf::Vector2f at,
             sf::Color colour) {
    const sf::Vector2f topLeft = at - origin;
    const auto w = static_cast<float>(rect.width);
    const auto h = static_cast<float>(rect.height);
    const auto u = static_cast<float>(rect.left);
    const auto v = static_cast<float>(rect.top);
    quad[0] = sf::Vertex(topLeft, colour, {u, v});
    quad[1] = sf::Vertex(topLeft + sf::Vector2f(w, 0), colour, {u + w, v});
    quad[2] = sf::Vertex(topLeft + sf::Vector2f(w, h), colour, {u + w, v + h});
    quad[3] = sf::Vertex(topLeft + sf::Vector2f(0, h), colour, {u, v + h});
}

} // namespace

void Man::draw(sf::RenderTarget& target, float seconds) {
    Vesk::Profiling::Block block("Man::draw()");
    if (!physical) {
        return;
    }
    const Vesk::Math::Vector3 p =
        isLocal() ? physical->getPosition()
                  : remoteMotion.advance(physical->getPosition(), physical->getSpeed(), seconds);
    sf::Sprite sprite;
    sprite.setPosition(p.x, p.y);
    sprite.setOrigin(feet);

    if (shadow) {
        sprite.setColor(sf::Color(0, 0, 0, 42));
        sprite.setTexture(*shadow, true);
        drawNarrowed(sprite, target, areas.shadow);
    }
    if (!animationName.empty()) {
        drawBody(sprite, target, p.z);
    }
    if (submerged && shadow) {
        sprite.setColor(sf::Color(137, 186, 220, 75));
        sprite.setTexture(*shadow, true);
        sprite.setScale(0.75f, 0.25f);
        target.draw(sprite);
        sprite.setScale(1, 1);
    }
    if (!isLocal()) {
        // Above the trees when a local player draws the labels after the world; here otherwise.
        drawnAt = p;
        if (ManOverlay* overlay = ManOverlay::get()) {
            overlay->queueLabel(this);
        } else {
            drawLabel(target, p.x, p.y, p.z);
        }
    }
}

void Man::findPaintedAreas() {
    const auto whole = [](const sf::Texture& texture) {
        return sf::IntRect(0, 0, static_cast<int>(texture.getSize().x),
                           static_cast<int>(texture.getSize().y));
    };
    if (const sf::Texture* body = animation.getTexture()) {
        areas.body = paintedArea(*body, whole(*body), frameSize);
        if (clothes && clothes->getSize().x == 2 * body->getSize().x) {
            const int half = static_cast<int>(body->getSize().x);
            const int height = static_cast<int>(clothes->getSize().y);
            areas.shirt = paintedArea(*clothes, {0, 0, half, height}, frameSize);
            areas.trousers = paintedArea(*clothes, {half, 0, half, height}, frameSize);
        }
    }
    if (shadow) {
        areas.shadow = paintedArea(*shadow, whole(*shadow), frameSize);
    }
    if (hair) {
        areas.hair = paintedArea(hair->getTexture(), whole(hair->getTexture()), hair->getSize());
    }
}

void Man::drawNameLabel(sf::RenderTarget& target) {
    drawLabel(target, drawnAt.x, drawnAt.y, drawnAt.z);
}

void Man::drawBody(sf::Sprite& sprite, sf::RenderTarget& target, float z) {
    const bool idle = animationName == "Idle";
    sprite.move(0, -z);
    sprite.setColor(sf::Color::White);
    animation.apply(animationName, sprite);
    if (z < 0) {
        // The part of the body under water or sand is not drawn; a depth past
        // the whole frame leaves nothing rather than a flipped picture.
        sf::IntRect rect = sprite.getTextureRect();
        rect.height = std::max(0, static_cast<int>(static_cast<float>(rect.height) + z));
        sprite.setTextureRect(rect);
    }
    drawNarrowed(sprite, target, areas.body);
    drawClothes(sprite, target);

    // The hair sits a pixel higher on the idle frame and two while walking.
    sprite.move(0, idle ? -1.0f : -2.0f);
    if (hair) {
        sprite.setTexture(hair->getTexture());
        const ManMotion::HairFrame frame = ManMotion::hairFrame(animationName);
        if (frame.known) {
            const unsigned row = std::min(look.hairStyle, hair->getRows() - 1);
            sf::IntRect rect = hair->getRect(frame.column, row);
            sf::Vector2f origin = feet;
            // Only the part of the frame that the hair of any view covers.
            if (narrowToArea(rect, areas.hair, feet, rect, origin)) {
                sprite.setOrigin(origin);
            }
            sprite.setTextureRect(rect);
            if (frame.mirrored) {
                sprite.setScale(-1, 1);
            }
        }
        sprite.setColor(look.hair);
        target.draw(sprite);
        sprite.setColor(sf::Color::White);
        sprite.setOrigin(feet);
    }
    sprite.setScale(1, 1);
    sprite.move(0, idle ? 1.0f : 2.0f);
    sprite.move(0, z);
}

// The shirt and the trousers, undyed in a sheet of their own over the same frame as the body, in
// this character's colours: one draw of two quads. The shirt sits where the body frame does, the
// trousers one body picture's width to the right.
void Man::drawClothes(sf::Sprite& sprite, sf::RenderTarget& target) {
    const sf::Texture* body = sprite.getTexture();
    if (!clothes || !body || clothes->getSize().x != 2 * body->getSize().x) {
        return;
    }
    const sf::IntRect frame = sprite.getTextureRect();
    const int half = static_cast<int>(body->getSize().x);
    std::size_t count = 0;
    const auto layer = [&](int shift, const sf::IntRect& area, sf::Color colour) {
        sf::IntRect rect;
        sf::Vector2f origin;
        if (narrowToArea({frame.left + shift, frame.top, frame.width, frame.height}, area, feet, rect,
                         origin)) {
            setQuad(&clothesQuads[count], rect, origin, sprite.getPosition(), colour);
            count += 4;
        }
    };
    layer(0, areas.shirt, look.shirt);
    layer(half, areas.trousers, look.trousers);
    if (count > 0) {
        target.draw(clothesQuads.data(), count, sf::Quads, sf::RenderStates(clothes));
    }
}

void Man::drawLabel(sf::RenderTarget& target, float x, float y, float z) {
    // Laid out again only when the name changes; a black outline keeps it readable on any ground.
    nameLabel.setText(label);
    nameLabel.draw(target, sf::Vector2f(x, y - (z + labelLift)));
}

} // namespace LUM
