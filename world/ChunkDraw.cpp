// The chunk's drawing: the visible ground with the animated shore, and the minimap with its arrow.
#include "engine/ResourceManager.hpp"
#include "engine/Math.hpp"
#include "engine/Profiling.hpp"
#include "engine/Vector2.hpp"
#include "world/Chunk.hpp"
#include "world/ChunkTables.hpp"
#include "world/DrawMessages.hpp"
#include "world/Physical.hpp"

#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <algorithm>
#include <cmath>

namespace LUM {

namespace {

// Rows of the shore sheet are this many pixels apart; the animation runs over rows 0 to 2.
constexpr int shoreRowHeight = 90;
constexpr int lastShoreRowTop = 2 * shoreRowHeight;
// The minimap's distance from the top and right edges of the screen.
constexpr float minimapMargin = 12.0f;

// The first tile index a coordinate reaches, clamped into [0, limit] before the conversion so that a view
// far outside the world cannot overflow it.
unsigned firstTile(float coordinate, unsigned limit) {
    const float tile = std::clamp(coordinate / Chunk::TileSize, 0.0f, static_cast<float>(limit));
    return static_cast<unsigned>(tile);
}

} // namespace

void Chunk::draw(Drovel::Message& message) {
    const auto& event = Drovel::payloadOf(GameMessages::draw, message);
    if (event.first != nullptr) {
        drawGround(*event.first, event.second);
    }
}

sf::Rect<unsigned> Chunk::getVisibleTiles(const sf::FloatRect& visible) const {
    const unsigned x0 = firstTile(visible.left, width);
    const unsigned y0 = firstTile(visible.top, height);
    // The far bounds stay floats, so that a tile only partly visible at the right or bottom is drawn.
    const float x1 = std::min(static_cast<float>(width), visible.left / TileSize + visible.width / TileSize);
    const float y1 = std::min(static_cast<float>(height), visible.top / TileSize + visible.height / TileSize);
    unsigned x = x0;
    while (static_cast<float>(x) < x1) {
        ++x;
    }
    unsigned y = y0;
    while (static_cast<float>(y) < y1) {
        ++y;
    }
    return {x0, y0, x - x0, y - y0};
}

void Chunk::drawGround(sf::RenderTarget& target, const sf::FloatRect& visible) {
    static const Vesk::Profiling::Id profileId = Vesk::Profiling::getId("Chunk::draw()");
    const Vesk::Profiling::Block block(profileId);

    const sf::Rect<unsigned> range = getVisibleTiles(visible);
    for (unsigned x = range.left; x < range.left + range.width; ++x) {
        for (unsigned y = range.top; y < range.top + range.height; ++y) {
            target.draw(tiles[x + static_cast<std::size_t>(y) * width]);
        }
    }

    if (shoreTimer > 1.0f) {
        stepShore();
        shoreTimer = 0.0f;
    }
}

void Chunk::stepShore() {
    // One direction flag for every shore sprite: the sprite that reaches the end of the rows turns it and
    // keeps its frame for this step, while the sprites after it already move back.
    for (sf::Sprite* sprite : shoreSprites) {
        sf::IntRect rect = sprite->getTextureRect();
        if (shoreForward) {
            if (rect.top >= lastShoreRowTop) {
                shoreForward = false;
            } else {
                rect.top += shoreRowHeight;
            }
        } else {
            if (rect.top < shoreRowHeight) {
                shoreForward = true;
            } else {
                rect.top -= shoreRowHeight;
            }
        }
        sprite->setTextureRect(rect);
    }
}

void Chunk::drawMap(Drovel::Message& message) {
    const auto& event = Drovel::payloadOf(GameMessages::drawUi, message);
    if (event.first == nullptr) {
        return;
    }
    const Physical* physical = findPlayerPhysical();
    if (physical == nullptr) {
        // Nobody to centre on yet: show the picture as last composed and wait for a player.
        static const Vesk::Profiling::Id profileId = Vesk::Profiling::getId("Chunk::drawMap()");
        const Vesk::Profiling::Block block(profileId);
        const float viewWidth = event.first->getView().getSize().x;
        sf::Sprite minimap(ChunkTables::get().minimapTexture.getTexture());
        minimap.setPosition(viewWidth - static_cast<float>(minimapSize) - minimapMargin, minimapMargin);
        event.first->draw(minimap);
        return;
    }
    const Vesk::Math::Vector3 position = physical->getPosition();
    const Vesk::Math::Vector3 speed = physical->getSpeed();
    drawMinimap(*event.first, {position.x, position.y}, {speed.x, speed.y});
}

void Chunk::drawMinimap(sf::RenderTarget& target, const sf::Vector2f& position, const sf::Vector2f& heading) {
    static const Vesk::Profiling::Id profileId = Vesk::Profiling::getId("Chunk::drawMap()");
    const Vesk::Profiling::Block block(profileId);
    ChunkTables& t = ChunkTables::get();

    // The player's tile sits at the centre of the 100 x 100 map pixels shown.
    const auto half = static_cast<float>(minimapTiles / 2);
    const sf::Vector2i origin(static_cast<int>(std::clamp(position.x / TileSize - half, -1e9f, 1e9f)),
                              static_cast<int>(std::clamp(position.y / TileSize - half, -1e9f, 1e9f)));
    // Blending is redone only when the origin moves to another tile; other frames reuse the last picture.
    if (origin != lastMapOrigin) {
        const sf::IntRect area(origin.x, origin.y, static_cast<int>(minimapTiles),
                               static_cast<int>(minimapTiles));
        sf::Sprite mask(t.maskTexture);
        t.minimapTexture.draw(mask, sf::BlendAdd);
        sf::Sprite map(t.mapTexture, area);
        map.setScale(static_cast<float>(minimapSize) / static_cast<float>(area.width),
                     static_cast<float>(minimapSize) / static_cast<float>(area.height));
        t.minimapTexture.draw(map, sf::BlendMultiply);
        t.minimapTexture.display();
    }
    const float viewWidth = target.getView().getSize().x;
    sf::Sprite minimap(t.minimapTexture.getTexture());
    minimap.setPosition(viewWidth - static_cast<float>(minimapSize) - minimapMargin, minimapMargin);
    target.draw(minimap);
    lastMapOrigin = origin;

    const sf::Texture* arrowTexture = ResourceManager::getTexture("Map::Arrow");
    if (arrowTexture == nullptr) {
        return;
    }
    sf::Sprite arrow(*arrowTexture);
    const sf::Vector2u size = arrowTexture->getSize();
    arrow.setOrigin(static_cast<float>(size.x) / 2, static_cast<float>(size.y) / 2);
    const float centre = static_cast<float>(minimapSize) * 0.5f;
    arrow.setPosition(viewWidth - centre - minimapMargin, centre + minimapMargin);
    arrow.setRotation(Vesk::Math::radToDeg(Vesk::Math::Vector2(heading.x, heading.y).getAngle()));
    arrow.setScale(0.5f, 0.5f);
    target.draw(arrow);
}

const sf::Texture& Chunk::getMinimapTexture() {
    return ChunkTables::get().minimapTexture.getTexture();
}

} // namespace LUM
