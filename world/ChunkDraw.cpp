// The chunk's drawing: the visible ground with the animated shore, and the minimap with its arrow.
#include "engine/Math.hpp"
#include "engine/Profiling.hpp"
#include "engine/ResourceManager.hpp"
#include "engine/Vector2.hpp"
#include "world/Chunk.hpp"
#include "world/ChunkTables.hpp"
#include "world/DrawMessages.hpp"
#include "world/Physical.hpp"
#include "world/ScreenLayout.hpp"

#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Vertex.hpp>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace LUM {

namespace {

// Rows of the shore sheet are this many pixels apart; the animation runs over rows 0 to 2.
constexpr int shoreRowHeight = 90;
constexpr int lastShoreRowTop = 2 * shoreRowHeight;

// The first tile index a coordinate reaches, clamped into [0, limit] before the conversion so that a view
// far outside the world cannot overflow it.
unsigned firstTile(float coordinate, unsigned limit) {
    const float tile = std::clamp(coordinate / Chunk::TileSize, 0.0f, static_cast<float>(limit));
    return static_cast<unsigned>(tile);
}

// How many frames in a row must share a view before the ground is cached. Walking moves the camera at
// every 33 Hz step, so at 60 frames a second a view rarely holds for more than two frames; caching
// then would only add the picture's cost to drawing the tiles.
constexpr unsigned steadyFramesBeforeCaching = 3;

GroundKey groundKey(const sf::RenderTarget& target, const sf::FloatRect& visible, unsigned version) {
    const sf::View& view = target.getView();
    return {target.getSize(),   view.getCenter(), view.getSize(), view.getRotation(),
            view.getViewport(), visible,          version};
}

// The two triangles of a sprite, with the very positions and texture coordinates its own drawing gives:
// the graphics library transforms a sprite's corners on the processor with the same transform.
void appendSprite(std::vector<sf::Vertex>& vertices, const sf::Sprite& sprite) {
    const sf::IntRect rect = sprite.getTextureRect();
    const auto width = static_cast<float>(std::abs(rect.width));
    const auto height = static_cast<float>(std::abs(rect.height));
    const auto left = static_cast<float>(rect.left);
    const auto top = static_cast<float>(rect.top);
    const float right = left + static_cast<float>(rect.width);
    const float bottom = top + static_cast<float>(rect.height);
    const sf::Transform& transform = sprite.getTransform();
    const sf::Color color = sprite.getColor();
    const sf::Vertex corners[4] = {
        {transform.transformPoint(0, 0), color, {left, top}},
        {transform.transformPoint(0, height), color, {left, bottom}},
        {transform.transformPoint(width, 0), color, {right, top}},
        {transform.transformPoint(width, height), color, {right, bottom}},
    };
    // The triangle strip's two triangles, as a list.
    for (const int corner : {0, 1, 2, 2, 1, 3}) {
        vertices.push_back(corners[corner]);
    }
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
    if (!drawCachedGround(target, groundKey(target, visible, groundVersion), range)) {
        drawTiles(target, range);
    }

    if (shoreTimer > 1.0f) {
        stepShore();
        shoreTimer = 0.0f;
    }
}

bool Chunk::drawCachedGround(sf::RenderTarget& target, const GroundKey& key,
                             const sf::Rect<unsigned>& range) {
    if (!groundCache) {
        groundCache = std::make_unique<GroundCache>();
    }
    GroundCache& cache = *groundCache;
    if (cache.unavailable) {
        return false;
    }
    if (key == cache.lastKey) {
        cache.steadyFrames = std::min(cache.steadyFrames + 1, steadyFramesBeforeCaching);
    } else {
        cache.lastKey = key;
        cache.steadyFrames = 1;
        cache.holdsLastKey = false;
    }
    if (!cache.holdsLastKey) {
        if (cache.steadyFrames < steadyFramesBeforeCaching) {
            return false;
        }
        if (cache.texture.getSize() != key.targetSize &&
            !cache.texture.create(key.targetSize.x, key.targetSize.y)) {
            cache.unavailable = true;
            return false;
        }
        // The same view onto a target of the same size rasterises every tile onto the same pixels. What no
        // tile covers stays transparent, so the copy leaves the target's own pixels there, as drawing the
        // tiles would.
        cache.texture.setView(target.getView());
        cache.texture.clear(sf::Color::Transparent);
        drawTiles(cache.texture, range);
        cache.texture.display();
        cache.holdsLastKey = true;
    }
    const sf::View view = target.getView();
    target.setView(sf::View(
        sf::FloatRect(0, 0, static_cast<float>(key.targetSize.x), static_cast<float>(key.targetSize.y))));
    target.draw(sf::Sprite(cache.texture.getTexture()));
    target.setView(view);
    return true;
}

void Chunk::drawTiles(sf::RenderTarget& target, const sf::Rect<unsigned>& range) const {
    // Main thread only, like all drawing: one buffer serves every frame.
    static std::vector<sf::Vertex> run;
    const sf::Texture* runTexture = nullptr;
    const auto flush = [&] {
        if (!run.empty()) {
            target.draw(run.data(), run.size(), sf::Triangles, sf::RenderStates(runTexture));
            run.clear();
        }
    };
    // Neighbouring tiles overlap by a hair, so the order stays that of one sprite after the other.
    for (unsigned x = range.left; x < range.left + range.width; ++x) {
        for (unsigned y = range.top; y < range.top + range.height; ++y) {
            // A tile without a texture draws nothing (a tile outside every biome).
            if (tiles[x + static_cast<std::size_t>(y) * width].texture == nullptr) {
                continue;
            }
            const sf::Sprite tile = getTile(x, y);
            if (tile.getTexture() != runTexture) {
                flush();
                runTexture = tile.getTexture();
            }
            appendSprite(run, tile);
        }
    }
    flush();
}

void Chunk::stepShore() {
    // One direction flag for every shore sprite: the sprite that reaches the end of the rows turns it and
    // keeps its frame for this step, while the sprites after it already move back.
    for (GroundTile* sprite : shoreSprites) {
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
    ++groundVersion;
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
        const sf::FloatRect place = ScreenLayout::minimap(event.first->getView().getSize());
        sf::Sprite minimap(ChunkTables::get().minimapPicture);
        minimap.setPosition(place.left, place.top);
        minimap.setScale(place.width / static_cast<float>(minimapSize),
                         place.height / static_cast<float>(minimapSize));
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
        t.keepMinimap();
    }
    // A small window shows the minimap smaller, with the arrow shrunk alike.
    const sf::FloatRect place = ScreenLayout::minimap(target.getView().getSize());
    const float scale = place.width / static_cast<float>(minimapSize);
    sf::Sprite minimap(t.minimapPicture);
    minimap.setPosition(place.left, place.top);
    minimap.setScale(scale, scale);
    target.draw(minimap);
    lastMapOrigin = origin;

    const sf::Texture* arrowTexture = ResourceManager::getTexture("Map::Arrow");
    if (arrowTexture == nullptr) {
        return;
    }
    sf::Sprite arrow(*arrowTexture);
    const sf::Vector2u size = arrowTexture->getSize();
    arrow.setOrigin(static_cast<float>(size.x) / 2, static_cast<float>(size.y) / 2);
    arrow.setPosition(place.left + place.width * 0.5f, place.top + place.height * 0.5f);
    arrow.setRotation(Vesk::Math::radToDeg(Vesk::Math::Vector2(heading.x, heading.y).getAngle()));
    arrow.setScale(0.5f * scale, 0.5f * scale);
    target.draw(arrow);
}

const sf::Texture& Chunk::getMinimapTexture() {
    return ChunkTables::get().minimapPicture;
}

} // namespace LUM
