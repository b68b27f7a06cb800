// Drawing a player character: shadow, body cut at the waterline, hair, the
// ring in the water and the name label of other players.

#include "actors/Man.hpp"
#include "actors/ManMotion.hpp"
#include "engine/OpaqueArea.hpp"
#include "engine/Profiling.hpp"
#include "engine/Spritesheet.hpp"
#include "world/Physical.hpp"

#include <SFML/Graphics/RenderTarget.hpp>
#include <cmath>

namespace LUM {

namespace {

// The feet of every body frame, where the sprite is anchored.
const sf::Vector2f feet(90, 270);
// The label floats this far above the feet.
constexpr float labelLift = 300.0f;

// Only the part of the frame that shows: the rest of the quad costs the rasteriser as much as the figure.
void drawShown(sf::RenderTarget& target, sf::Sprite sprite) {
    Vesk::OpaqueArea::trim(sprite);
    target.draw(sprite);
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
        drawShown(target, sprite);
    }
    if (!animationName.empty()) {
        drawBody(sprite, target, p.z);
    }
    if (submerged && shadow) {
        sprite.setColor(sf::Color(137, 186, 220, 75));
        sprite.setTexture(*shadow, true);
        sprite.setScale(0.75f, 0.25f);
        drawShown(target, sprite);
        sprite.setScale(1, 1);
    }
    if (!isLocal()) {
        drawLabel(target, p.x, p.y, p.z);
    }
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
    drawShown(target, sprite);

    // The hair sits a pixel higher on the idle frame and two while walking.
    sprite.move(0, idle ? -1.0f : -2.0f);
    if (hair) {
        sprite.setTexture(hair->getTexture());
        const ManMotion::HairFrame frame = ManMotion::hairFrame(animationName);
        if (frame.known) {
            sprite.setTextureRect(hair->getRect(frame.column, 0));
            if (frame.mirrored) {
                sprite.setScale(-1, 1);
            }
        }
        drawShown(target, sprite);
    }
    sprite.setScale(1, 1);
    sprite.move(0, idle ? 1.0f : 2.0f);
    sprite.move(0, z);
}

void Man::drawLabel(sf::RenderTarget& target, float x, float y, float z) {
    // Laid out again only when the name changes; a black outline keeps it readable on any ground.
    nameLabel.setText(label);
    nameLabel.draw(target, sf::Vector2f(x, y - (z + labelLift)));
}

} // namespace LUM
