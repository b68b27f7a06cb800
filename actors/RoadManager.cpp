/*
 * Keeps a sparse map from tile to shape code and turns clicks and server notices into changes of
 * it. Both go through the same lay and remove steps, which queue the tiles whose shape may change;
 * the next update enters the queued tiles into the map and works out their shapes and those of
 * their road neighbours. Drawing looks the stored codes up in the piece table, and also records
 * the view and window size that mouse moves need to find the tile under the pointer. A laid tile
 * therefore shows after the next update, while a removed one leaves the map at once.
 */
#include "actors/RoadManager.hpp"

#include "actors/ActorSounds.hpp"
#include "actors/ClickMessage.hpp"
#include "actors/RoadShape.hpp"
#include "engine/Profiling.hpp"
#include "engine/ResourceManager.hpp"
#include "network/WorldMessages.hpp"
#include "network/channels/World.hpp"
#include "runtime/Message.hpp"
#include "runtime/PartnerNotice.hpp"
#include "world/AssetFiles.hpp"
#include "world/Chunk.hpp"
#include "world/DrawMessages.hpp"
#include "world/MapVocabulary.hpp"

#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/View.hpp>
#include <SFML/Window/Event.hpp>
#include <algorithm>
#include <cmath>

namespace LUM {

namespace {

// Neighbour tests wrap at the world's width of 256 tiles.
constexpr std::uint32_t wrap = 0xFF;

// A negative offset becomes a huge unsigned number, and the sum wraps before the mask is applied:
// x = 0 with offset -1 gives 0xFFFFFFFF & 0xFF = 255, and x = 255 with offset 1 gives 256 & 0xFF =
// 0.
RoadManager::TileKey neighbour(std::uint32_t x, std::uint32_t y, const std::array<int, 2>& offset) {
    return {(x + static_cast<std::uint32_t>(offset[0])) & wrap,
            (y + static_cast<std::uint32_t>(offset[1])) & wrap};
}

} // namespace

RoadManager::RoadManager()
    : Drovel::Component(registeredName), pathSheet(ResourceManager::getSpritesheet("Road::Path")),
      squareSheet(ResourceManager::getSpritesheet("Road::Square")) {
    // One laid tile queues itself and at most eight neighbours.
    pending.reserve(9);
    pieces.reserve(RoadShape::PieceCount);
    for (unsigned index = 0; index < RoadShape::PieceCount; ++index) {
        const RoadCell cell = RoadShape::pieceCell(index);
        const Vesk::Spritesheet* sheet = cell.sheet == RoadSheet::Path ? pathSheet : squareSheet;
        // A missing sheet still adds an empty rectangle, so that the position in `pieces` stays
        // equal to the piece number.
        pieces.push_back(sheet != nullptr ? sheet->getRect(cell.column, cell.row) : sf::IntRect());
    }
    if (pathSheet != nullptr) {
        sprite.setTexture(pathSheet->getTexture());
    }
    // The origin is the centre of a 90 x 90 tile, so mirroring and turning keep the picture on its
    // tile, and positions given to the sprite must be tile centres.
    sprite.setOrigin(45, 45);
}

RoadManager::~RoadManager() = default;

void RoadManager::onAttached() {
    requestMessage("LUM.Game.Update", [this](Drovel::Message& m) { update(m); });
    requestMessage("LUM.Game.Event", [this](Drovel::Message& m) { input(m); });
    requestMessage(GameMessages::draw.name, [this](Drovel::Message& m) { draw(m); });
    requestComponent("LUM.Game.Chunk", [this](Drovel::Message& m) { followPartner(m, chunk); });
    requestMessage(GameMessages::click.name, [this](Drovel::Message& m) { click(m); });
    requestMessage(Network::Channels::World::roadsMessage,
                   [this](Drovel::Message& m) { applyServerRoads(m); });
    changeRequestPriority(getMessageId(GameMessages::click.name), clickPriority);
    changeRequestPriority(getMessageId(GameMessages::draw.name), drawPriority);
}

bool RoadManager::hasRoad(std::uint32_t x, std::uint32_t y) const {
    return roads.count({x & wrap, y & wrap}) != 0;
}

// Bit i stands for neighbourOffsets[i]. Road to the north and east alone gives 0x02 | 0x08 = 0x0A,
// which fromMask turns into code 17. Only `roads` is looked at, so a tile still waiting in
// `pending` does not count.
std::uint8_t RoadManager::neighbourMask(std::uint32_t x, std::uint32_t y) const {
    std::uint8_t mask = 0;
    for (std::size_t bit = 0; bit < RoadShape::neighbourOffsets.size(); ++bit) {
        const TileKey key = neighbour(x, y, RoadShape::neighbourOffsets[bit]);
        if (roads.count(key) != 0) {
            mask = static_cast<std::uint8_t>(mask | (1u << bit));
        }
    }
    return mask;
}

// Only neighbours that already carry road may be queued, because update() lays road on everything
// it finds in `pending`.
void RoadManager::queueRoadNeighbours(std::uint32_t x, std::uint32_t y) {
    for (const auto& offset : RoadShape::neighbourOffsets) {
        const TileKey key = neighbour(x, y, offset);
        if (roads.count(key) != 0) {
            pending.push_back(key);
        }
    }
}

void RoadManager::input(Drovel::Message& message) {
    static const Vesk::Profiling::Id profile = Vesk::Profiling::getId("RoadManager::input()");
    Vesk::Profiling::Block block(profile);
    const auto& event = boost::any_cast<const sf::Event&>(message.payload);
    if (event.type == sf::Event::KeyPressed && event.key.code == sf::Keyboard::R) {
        // This handler hears key presses before the local player's, so an "r" typed into the open chat
        // line would toggle road mode too; the player is typing while anyone answers "ChatMessage".
        if (!askGlobal("ChatMessage").handled) {
            roadMode = !roadMode;
        }
        return;
    }
    // Before the first draw the window's size is unknown, and so is the world point under the mouse.
    if (event.type == sf::Event::MouseMoved && roadMode && windowSize.x != 0 && windowSize.y != 0) {
        // Scales the mouse from window pixels to the view saved by the last draw: with a view 1600
        // wide starting at 100 and a window 800 wide, pixel 400 becomes 1600 * 400 / 800 + 100 =
        // 900.
        const float x =
            view.width * static_cast<float>(event.mouseMove.x) / static_cast<float>(windowSize.x) + view.left;
        const float y =
            view.height * static_cast<float>(event.mouseMove.y) / static_cast<float>(windowSize.y) + view.top;
        // Snaps to the centre of the tile, where the sprite's origin lies; with 90-unit tiles, 900
        // becomes 10 * 90 + 45 = 945.
        cursor = sf::Vector2f(std::floor(x / tileSize) * tileSize + 45.0f,
                              std::floor(y / tileSize) * tileSize + 45.0f);
    }
}

void RoadManager::click(Drovel::Message& message) {
    if (!roadMode || chunk == nullptr) {
        return;
    }
    const auto& event = Drovel::payloadOf(GameMessages::click, message);
    const std::uint32_t x = flooredTileNumber(event.first.x);
    const std::uint32_t y = flooredTileNumber(event.first.y);
    // The bounds test comes before the biome is read, so that getBiome is asked only about tiles
    // on the map.
    if (chunk->isOutside(x, y)) {
        return;
    }
    if (isWater(chunk->getBiome(x, y))) {
        return;
    }
    // Must be worked out before the tile is laid or removed, since afterwards isLaid would already
    // give the new state. `event.second` is true for the click that removes.
    const bool changes = event.second ? isLaid({x, y}) : !isLaid({x, y});
    // Laying over existing road still plays the sound and takes the click, but `changes` is false
    // then and nothing is sent.
    if (!event.second) {
        lay({x, y});
        ActorSounds::play(AssetFiles::roadSound, {event.first.x, event.first.y});
        message.handled = true;
    } else {
        removeRoad({x, y});
    }
    if (changes) {
        Network::Channels::World::send(Network::WorldMessages::road(
            {static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), !event.second}));
    }
}

// The queue counts too: a second click on a tile before the next update finds it laid, and so does
// not send it again.
bool RoadManager::isLaid(const TileKey& tile) const {
    return roads.count(tile) != 0 || std::find(pending.begin(), pending.end(), tile) != pending.end();
}

// Leaves `roads` alone; the tile enters the map in update(), together with whatever else was
// queued.
void RoadManager::lay(const TileKey& tile) {
    pending.push_back(tile);
    queueRoadNeighbours(tile.first, tile.second);
}

// Takes effect in the map at once, and the neighbours are queued because they lose a join and need
// a new shape.
void RoadManager::removeRoad(const TileKey& tile) {
    roads.erase(tile);
    // A road laid and removed before the next update must not come back when the update runs.
    pending.erase(std::remove(pending.begin(), pending.end(), tile), pending.end());
    queueRoadNeighbours(tile.first, tile.second);
}

// Calls lay and removeRoad directly instead of going through click(), so the server's own tiles
// are not sent back to it and play no sound. While no chunk is known, the listed tiles are taken
// without a bounds test.
void RoadManager::applyServerRoads(Drovel::Message& message) {
    const auto& tiles =
        boost::any_cast<const std::vector<Network::WorldMessages::RoadTile>&>(message.payload);
    for (const auto& tile : tiles) {
        // The server keeps roads on the map only; a tile beyond this map has no place to show.
        if (chunk != nullptr && chunk->isOutside(tile.x, tile.y)) {
            continue;
        }
        const TileKey key{tile.x, tile.y};
        if (tile.laid) {
            lay(key);
        } else {
            removeRoad(key);
        }
    }
}

void RoadManager::update(Drovel::Message&) {
    // Every queued tile carries road before any shape is worked out, so tiles laid side by side between
    // two updates join each other too, not only roads that were there before.
    std::vector<TileKey> reshape;
    // Room for each queued tile and its eight neighbours.
    reshape.reserve(pending.size() * 9);
    for (const TileKey& tile : pending) {
        // Code 0 is a placeholder until the shapes are worked out below; a tile already in the map
        // keeps its entry. With (5, 5) and (6, 5) both queued, the first then sees road to its
        // east and gets code 22, the second sees road to its west and gets 24.
        roads.try_emplace(tile, 0);
    }
    for (const TileKey& tile : pending) {
        reshape.push_back(tile);
        for (const auto& offset : RoadShape::neighbourOffsets) {
            const TileKey key = neighbour(tile.first, tile.second, offset);
            if (roads.count(key) != 0) {
                reshape.push_back(key);
            }
        }
    }
    // A tile that neighbours several new ones (every tile of a whole world of roads at a join) is worked
    // out once.
    std::sort(reshape.begin(), reshape.end());
    // std::unique drops only adjacent duplicates, which is why the list is sorted first.
    reshape.erase(std::unique(reshape.begin(), reshape.end()), reshape.end());
    for (const TileKey& tile : reshape) {
        // A mask depends on which tiles are in the map and not on their codes, so the order of
        // this loop does not matter.
        roads[tile] = RoadShape::fromMask(neighbourMask(tile.first, tile.second));
    }
    pending.clear();
}

// Picks the sheet from the same cell table that the constructor used to cut the rectangles, so
// texture and rectangle belong together.
const Vesk::Spritesheet* RoadManager::sheetFor(std::uint8_t code) const {
    return RoadShape::piece(code).cell.sheet == RoadSheet::Square ? squareSheet : pathSheet;
}

void RoadManager::draw(Drovel::Message& message) {
    static const Vesk::Profiling::Id profile = Vesk::Profiling::getId("RoadManager::draw()");
    Vesk::Profiling::Block block(profile);
    const auto& event = Drovel::payloadOf(GameMessages::draw, message);
    sf::RenderTarget* target = event.first;
    if (target == nullptr) {
        return;
    }
    const sf::View& targetView = target->getView();
    // Kept for input(), which has no render target of its own to ask.
    view = sf::FloatRect(targetView.getCenter().x - targetView.getSize().x / 2.0f,
                         targetView.getCenter().y - targetView.getSize().y / 2.0f, targetView.getSize().x,
                         targetView.getSize().y);
    windowSize = target->getSize();

    if (roadMode && squareSheet != nullptr) {
        sprite.setTexture(squareSheet->getTexture());
        // Piece 1 is cut from the square sheet, so it must go with that sheet's texture.
        sprite.setTextureRect(pieces[1]);
        sprite.setPosition(cursor);
        sprite.setColor(sf::Color(255, 255, 255, 127));
        target->draw(sprite);
    }
    // The sprite is shared by the cursor square and the roads; without this the roads would be
    // drawn half transparent too.
    sprite.setColor(sf::Color::White);
    // Roads off screen cost nothing but the test; a tile's picture never leaves its 90 x 90 square.
    const sf::FloatRect visible(view.left - tileSize, view.top - tileSize, view.width + 2 * tileSize,
                                view.height + 2 * tileSize);
    for (const auto& [tile, code] : roads) {
        const sf::Vector2f centre(static_cast<float>(tile.first) * tileSize + 45.0f,
                                  static_cast<float>(tile.second) * tileSize + 45.0f);
        const Vesk::Spritesheet* sheet = sheetFor(code);
        // The test is on the centre: a picture reaches 45 units from it, so the margin of a whole
        // tile keeps those that straddle the edge.
        if (sheet == nullptr || !visible.contains(centre)) {
            continue;
        }
        const RoadPiece piece = RoadShape::piece(code);
        sprite.setTexture(sheet->getTexture());
        sprite.setTextureRect(pieces[piece.piece]);
        sprite.setPosition(centre);
        sprite.setScale(piece.scaleX, piece.scaleY);
        sprite.setRotation(piece.rotation);
        target->draw(sprite);
        // Undone after each tile because the cursor square is drawn with the same sprite and sets
        // neither scale nor rotation.
        sprite.setScale(1, 1);
        sprite.setRotation(0);
    }
}

} // namespace LUM
