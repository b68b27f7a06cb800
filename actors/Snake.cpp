/*
 * Drives a wandering animal from two messages: updates move it and advance its timers, and draws
 * only read the resulting state. Phase 0 is rest and phases 1 to 4 are the crawl cycle, so one
 * number both selects the state and steps the animation. The position lives in the physical
 * partner; a crawling update reads it, corrects and advances a copy, and sends that back as a
 * message. Until that partner is there, neither update nor draw does anything.
 */
#include "actors/Snake.hpp"

#include "actors/ActorSounds.hpp"
#include "engine/Math.hpp"
#include "engine/Profiling.hpp"
#include "engine/ResourceManager.hpp"
#include "engine/Vector3.hpp"
#include "runtime/Message.hpp"
#include "runtime/PartnerNotice.hpp"
#include "world/AssetFiles.hpp"
#include "world/Chunk.hpp"
#include "world/DrawMessages.hpp"
#include "world/MapVocabulary.hpp"
#include "world/Physical.hpp"
#include "world/PolygonCollisionShape.hpp"

#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <cmath>
#include <cstdlib>

namespace LUM {

namespace {
// Snakes start anywhere in a world 256 tiles across.
constexpr int worldSize = 23040;
} // namespace

// The limits 45 and 135 count as down, 225 counts as up and 315 as right; what remains between 135
// and 225 is left.
Snake::Facing Snake::facingFor(float d) {
    if (d >= 45.0f && d <= 135.0f) {
        return {false, 0}; // down
    }
    if (d < 45.0f || d >= 315.0f) {
        return {true, 1}; // right
    }
    if (d >= 225.0f) {
        return {false, 1}; // up
    }
    return {true, 0}; // left
}

int Snake::floorFor(unsigned biome) {
    switch (biome) {
    case ShWater:
    case DeWater:
        return -15;
    case Desert:
    case Beach:
        return -5;
    default:
        return 0;
    }
}

// It starts at rest, for a whole number of seconds from 1 to 7.
Snake::Snake()
    : Drovel::Component(registeredName), stateTimer(static_cast<float>(std::rand() % 7 + 1)),
      horizontalSheet(ResourceManager::getSpritesheet("Snake::Horizontal")),
      verticalSheet(ResourceManager::getSpritesheet("Snake::Vertical")) {}

Snake::~Snake() = default;

void Snake::onAttached() {
    requestMessage("LUM.Game.Update", [this](Drovel::Message& m) { update(m); });
    requestMessage(GameMessages::draw.name, [this](Drovel::Message& m) { draw(m); });
    requestComponent("LUM.Game.Chunk", [this](Drovel::Message& m) { chunkChanged(m); });
    requireComponent(
        "LUM.Physical", [this](Drovel::Message& m) { physicalChanged(m); }, true);
    drawRequest = getMessageId(GameMessages::draw.name);
    positionId = getMessageId("SetPosition");
    playerPositionId = getMessageId("LUM.Game.Man.GetPosition");
}

void Snake::chunkChanged(Drovel::Message& message) {
    followPartner(message, chunk);
}

void Snake::physicalChanged(Drovel::Message& message) {
    if (!followPartner(message, physical)) {
        return;
    }
    // Two separate statements: the row is drawn before the column, and every client draws in this order.
    const int r1 = std::rand() % worldSize;
    const int r2 = std::rand() % worldSize;
    // The second number is x and the first is y, each from 0 to 23039.
    physical->setPosition({static_cast<float>(r2), static_cast<float>(r1), 0.0f});
    physical->setShape(createOctagonShape({40, 40}, 10));
}

// Turns by -89 to +90 degrees from the present course. From 10 with a draw of 150, it gets 10 + 90
// - 150 = -50, wrapped to 310, which faces up. One correction by 360 is enough because the turn is
// never larger than 90, and facingFor needs the wrapped value.
void Snake::pickCourse() {
    direction = direction + 90.0f - static_cast<float>(std::rand() % 180);
    turnDistance = static_cast<float>(std::rand() % 200 + 50);
    if (direction < 0.0f) {
        direction += 360.0f;
    } else if (direction >= 360.0f) {
        direction -= 360.0f;
    }
    const Facing facing = facingFor(direction);
    horizontal = facing.horizontal;
    column = facing.column;
}

void Snake::advanceCrawl(std::uint8_t& phase, std::uint8_t& frameRow, bool& mirrored, bool horizontal) {
    switch (phase) {
    case 1:
        frameRow = 0;
        phase = 2;
        break;
    case 2:
        frameRow = 1;
        phase = 3;
        break;
    case 3:
        frameRow = 0;
        // The vertical crawl wiggles by showing its picture flipped every other stride.
        if (!horizontal) {
            mirrored = true;
        }
        phase = 4;
        break;
    default:
        mirrored = false;
        phase = 1;
        break;
    }
    // Swaps the row chosen above, so steps 1, 2 and 3 show rows 1, 0 and 1; the last step leaves
    // the row alone in the switch and swaps it back to 0.
    frameRow = frameRow == 0 ? 1 : 0;
}

void Snake::hissIfNear(const Vesk::Math::Vector2& at, float dt) {
    // Looked at twice a second, not every update; after a hiss the snake keeps quiet for a while.
    hissLeft -= dt;
    if (hissLeft > 0.0f) {
        return;
    }
    hissLeft = hissCheckSeconds;
    const Drovel::Message answer = askGlobal(playerPositionId, 0);
    // Without an answer there is no player position to compare with, and the next check comes
    // after the usual half second.
    if (!answer.handled) {
        return;
    }
    // The pointer form of any_cast gives null for another payload type instead of throwing.
    const auto* player = boost::any_cast<Vesk::Math::Vector2>(&answer.payload);
    // Compares squares, which saves the root: 300 units become 90000.
    if (player && at.distanceSquared(*player) < hissDistance * hissDistance) {
        ActorSounds::play(AssetFiles::hissSound, at);
        // Replaces the short wait set above, so the next check is six seconds away.
        hissLeft = hissQuietSeconds;
    }
}

void Snake::update(Drovel::Message& message) {
    static const Vesk::Profiling::Id profile = Vesk::Profiling::getId("Snake::update()");
    Vesk::Profiling::Block block(profile);
    const float dt = boost::any_cast<float>(message.payload);
    if (physical == nullptr) {
        return;
    }

    stateTimer -= dt;
    Vesk::Math::Vector3 p = physical->getPosition();
    // Runs before the phase is looked at, so a resting snake hisses too.
    hissIfNear(p, dt);

    if (phase != 0) {
        if (chunk != nullptr) {
            Tile tile = flooredTile(p.x, p.y);
            if (chunk->isOutside(tile.x, tile.y)) {
                if (const auto inside = findInsideTile(tile, chunk->getWidth(), chunk->getHeight())) {
                    tile = *inside;
                    // Only the local copy moves to the tile's corner here; the message at the end
                    // of the crawl step carries it to the body.
                    p = Vesk::Math::Vector3(static_cast<float>(tile.x) * tileSize,
                                            static_cast<float>(tile.y) * tileSize, 0.0f);
                }
            }
            // Refreshed only while crawling; a resting snake stays as deep as it was when it
            // stopped.
            floor = floorFor(chunk->getBiome(tile.x, tile.y));
        }
        // The distance starts at 0, so the first crawl picks a course before using up any of it.
        if (turnDistance < 0.5f) {
            pickCourse();
        }
        if (frameTimer > stepSeconds) {
            advanceCrawl(phase, frameRow, mirrored, horizontal);
            frameTimer = 0.0f;
        }
    }

    if (stateTimer < 0.0f) {
        phase = phase == 0 ? 1 : 0;
        stateTimer = static_cast<float>(std::rand() % 7 + 1);
    }

    // The timer runs on during rest, which lasts at least a second, so the first step of the next
    // crawl is due at once.
    frameTimer += dt;
    if (phase == 0 && frameTimer < stepSeconds) {
        frameRow = 0;
    }

    if (phase != 0) {
        const float radians = Vesk::Math::degToRad(direction);
        p.x += std::cos(radians) * crawlSpeed * dt;
        p.y += std::sin(radians) * crawlSpeed * dt;
        p.z = 0.0f;
        // At 48 units per second, an update of 0.25 seconds uses up 12 units of the course.
        turnDistance -= crawlSpeed * dt;
        sendLocalMessage(positionId, Drovel::Message(Drovel::MessageType::Plain, this, p));
    }

    // Sorts by height on the screen, so that whatever stands lower is drawn later and covers what
    // is behind it.
    changeRequestPriority(drawRequest, static_cast<std::int32_t>(p.y));
}

void Snake::draw(Drovel::Message& message) {
    static const Vesk::Profiling::Id profile = Vesk::Profiling::getId("Snake::draw()");
    Vesk::Profiling::Block block(profile);
    const auto& event = Drovel::payloadOf(GameMessages::draw, message);
    Vesk::Spritesheet* sheet = horizontal ? horizontalSheet : verticalSheet;
    if (physical == nullptr || sheet == nullptr || event.first == nullptr) {
        return;
    }
    const Vesk::Math::Vector3 p = physical->getPosition();
    sf::IntRect rect = sheet->getRect(column, frameRow);
    sf::Sprite sprite(sheet->getTexture(), rect);
    sprite.setPosition(p.x, p.y);
    // The extra 45 lifts the picture, so its centre appears 45 units above the body's position.
    sprite.setOrigin(static_cast<float>(rect.width) * 0.5f, static_cast<float>(rect.height) * 0.5f + 45.0f);
    sprite.setScale(mirrored ? -1.0f : 1.0f, 1.0f);
    if (!sprite.getGlobalBounds().intersects(event.second)) {
        return;
    }
    sprite.move(0.0f, static_cast<float>(-floor));
    if (floor < 0) {
        // In water `floor` is -15: the sprite was moved down by 15 and now loses its lowest 15
        // rows, so its lower edge stays in place and the snake looks sunk.
        rect.height += floor;
        sprite.setTextureRect(rect);
    }
    event.first->draw(sprite);
}

} // namespace LUM
