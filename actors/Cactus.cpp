/*
 * Runs a cactus through the messages asked for in onAttached(). setPosition() ties the parts
 * together: it stores the foot point that drawing starts from, moves the body, reorders the draw
 * and click requests and rebuilds the click rectangle. A right click sets a flag that later draws
 * read to choose the other pictures. Clicks are tested against `bounds`, while drawing is skipped
 * by getPictureBounds(), which is at least as large.
 */
#include "actors/Cactus.hpp"

#include "actors/ClickMessage.hpp"
#include "engine/Math.hpp"
#include "engine/Profiling.hpp"
#include "engine/ResourceManager.hpp"
#include "runtime/Message.hpp"
#include "runtime/PartnerNotice.hpp"
#include "world/CircleCollisionShape.hpp"
#include "world/DrawMessages.hpp"
#include "world/Physical.hpp"

#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/System/Vector2.hpp>
#include <algorithm>
#include <memory>

namespace LUM {

namespace {
constexpr float pieceHeight = 30.0f;
} // namespace

Cactus::Cactus()
    : Drovel::Component(registeredName), height(static_cast<std::uint8_t>(Vesk::Math::randomint(3, 12))),
      sheet(ResourceManager::getSpritesheet("Cactus")),
      shadow(ResourceManager::getTexture("Cactus::Shadow")) {}

Cactus::~Cactus() = default;

void Cactus::onAttached() {
    requestMessage(GameMessages::draw.name, [this](Drovel::Message& m) { draw(m); });
    requestMessage(GameMessages::click.name, [this](Drovel::Message& m) { click(m); });
    requestComponent(
        "LUM.Physical", [this](Drovel::Message& m) { physicalChanged(m); }, true);
    requestMessage(
        "SetPosition",
        [this](Drovel::Message& m) {
            const auto& p = boost::any_cast<const Vesk::Math::Vector3&>(m.payload);
            setPosition({p.x, p.y});
        },
        true);
}

void Cactus::physicalChanged(Drovel::Message& message) {
    if (followPartner(message, physical)) {
        physical->setShape(std::make_unique<CircleCollisionShape>(25.0f));
        physical->setStatic(true);
    }
}

void Cactus::setPosition(const Vesk::Math::Vector2& foot) {
    position = foot;
    if (physical != nullptr) {
        physical->setPosition({foot.x, foot.y, 0.0f});
    }
    // The requests reordered here are made in onAttached(), so they need an owner. The click
    // priority is the draw priority negated: feet at y 100 and 200 draw with 100 and 200 but hear
    // clicks with -100 and -200, so of two overlapping cacti the one drawn later, on top, is asked
    // first.
    if (owner != 0) {
        changeRequestPriority(getMessageId(GameMessages::draw.name), static_cast<std::int32_t>(foot.y));
        changeRequestPriority(getMessageId(GameMessages::click.name), static_cast<std::int32_t>(-foot.y));
    }
    // The foot is the middle of the bottom edge: a foot at (100, 500) gives x 70 to 130 and y 200
    // to 500, whatever the stem's height.
    bounds = sf::FloatRect(foot.x - 30.0f, foot.y - 300.0f, 60.0f, 300.0f);
}

sf::FloatRect Cactus::getPictureBounds() const {
    // The stem and its top rise 30 per piece plus one for the top; the arm starts 15 right of the foot;
    // the shadow is centred on the foot.
    float left = position.x - 30.0f;
    float right = position.x + 30.0f;
    // 3 pieces need 120 and 9 need 300, so the minimum of 300 holds; 12 pieces need 390.
    float top = position.y - std::max(300.0f, pieceHeight * (static_cast<float>(height) + 1.0f));
    float bottom = position.y;
    if (sheet != nullptr) {
        const sf::Vector2u cell = sheet->getSize();
        right = std::max(right, position.x + 15.0f + static_cast<float>(cell.x));
        bottom = std::max(bottom, position.y - pieceHeight + static_cast<float>(cell.y));
    }
    if (shadow != nullptr) {
        const sf::Vector2f half(static_cast<float>(shadow->getSize().x) / 2.0f,
                                static_cast<float>(shadow->getSize().y) / 2.0f);
        left = std::min(left, position.x - half.x);
        right = std::max(right, position.x + half.x);
        bottom = std::max(bottom, position.y + half.y);
    }
    return {left, top, right - left, bottom - top};
}

void Cactus::click(Drovel::Message& message) {
    const auto& event = Drovel::payloadOf(GameMessages::click, message);
    if (!bounds.contains(event.first)) {
        return;
    }
    if (event.second) {
        marked = true;
    }
    message.handled = true;
}

void Cactus::draw(Drovel::Message& message) {
    static const Vesk::Profiling::Id profile = Vesk::Profiling::getId("Cactus::draw()");
    Vesk::Profiling::Block block(profile);
    const auto& event = Drovel::payloadOf(GameMessages::draw, message);
    sf::RenderTarget* target = event.first;
    if (target == nullptr || !event.second.intersects(getPictureBounds())) {
        return;
    }
    sf::Sprite sprite;
    // The position stays at the foot for every picture; only the origin changes, and a larger y
    // origin lifts the picture higher.
    sprite.setPosition(position);
    if (shadow != nullptr) {
        sprite.setTexture(*shadow, true);
        sprite.setColor(sf::Color(0, 0, 0, 42));
        const sf::Vector2u size = shadow->getSize();
        sprite.setOrigin(static_cast<float>(size.x) / 2.0f, static_cast<float>(size.y) / 2.0f);
        target->draw(sprite);
    }
    if (sheet == nullptr) {
        return;
    }
    // The stem's first index is 1 unmarked and 0 marked; the arm keeps first index 2 and moves its
    // second index from 1 and 2 to 4 and 5.
    const unsigned m = marked ? 1 : 0;
    const unsigned c = marked ? 0 : 1;
    sprite.setTexture(sheet->getTexture());
    // Undoes the shadow's faint black tint, which the sprite would otherwise keep.
    sprite.setColor(sf::Color::White);
    sf::Vector2f origin(15.0f, pieceHeight);
    sprite.setTextureRect(sheet->getRect(c, 2));
    for (unsigned piece = 0; piece < height; ++piece) {
        sprite.setOrigin(origin);
        target->draw(sprite);
        // With 3 pieces the origins are 30, 60 and 90, and the loop leaves 120 for the top.
        origin.y += pieceHeight;
    }
    sprite.setTextureRect(sheet->getRect(c, 1));
    sprite.setOrigin(origin);
    target->draw(sprite);
    // The arm's two pictures sit level with the two uppermost stem pieces: for 3 pieces, at 90 and
    // 60 above the foot. The negative x origin shifts them right.
    const float stemTop = pieceHeight * static_cast<float>(height);
    sprite.setTextureRect(sheet->getRect(2, 1 + 3 * m));
    sprite.setOrigin(-15.0f, stemTop);
    target->draw(sprite);
    sprite.setTextureRect(sheet->getRect(2, 2 + 3 * m));
    sprite.setOrigin(-15.0f, stemTop - pieceHeight);
    target->draw(sprite);
}

} // namespace LUM
