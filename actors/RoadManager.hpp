#pragma once
// The road layer the player paints onto the map. R switches road mode; in road
// mode a half-transparent square follows the tile under the mouse, a left click lays road on that tile
// (and takes the click) and a right click removes it (and passes the click on). Each road tile takes one
// of 47 shapes from its road-carrying neighbours. R typed into the open chat line leaves road mode alone.
// Roads draw straight after the ground, and hear a click only after every other component. Water and tiles
// off the map take no road. While the server has the world channel open, every tile laid or removed
// goes to it and the server's roads are shown over this client's; without it, roads stay on this client.

#include "engine/Spritesheet.hpp"
#include "runtime/Component.hpp"

#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/System/Vector2.hpp>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace LUM {

class Chunk;

class RoadManager final : public Drovel::Component {
public:
    static constexpr const char* registeredName = "LUM.Game.RoadManager";
    static constexpr std::int32_t clickPriority = 230401;
    static constexpr std::int32_t drawPriority = -230399;

    // Tile (x, y); the map orders it by x, then y.
    using TileKey = std::pair<std::uint32_t, std::uint32_t>;

    RoadManager();
    ~RoadManager() override;

    void onAttached() override;

    [[nodiscard]] bool isRoadMode() const { return roadMode; }
    [[nodiscard]] const std::map<TileKey, std::uint8_t>& getRoads() const { return roads; }
    [[nodiscard]] const std::vector<TileKey>& getPending() const { return pending; }
    [[nodiscard]] const sf::Vector2f& getCursor() const { return cursor; }
    // Whether the tile carries road; both coordinates count modulo 256, the width of the world.
    [[nodiscard]] bool hasRoad(std::uint32_t x, std::uint32_t y) const;
    // The neighbour bits (north-west 0x01 clockwise to west 0x80) of the road around a tile.
    [[nodiscard]] std::uint8_t neighbourMask(std::uint32_t x, std::uint32_t y) const;

private:
    void input(Drovel::Message& message);
    void click(Drovel::Message& message);
    void update(Drovel::Message& message);
    void draw(Drovel::Message& message);
    void queueRoadNeighbours(std::uint32_t x, std::uint32_t y);
    // Whether the tile carries road or will after the next update.
    [[nodiscard]] bool isLaid(const TileKey& tile) const;
    // Both reshape the neighbours at the next update.
    void lay(const TileKey& tile);
    void removeRoad(const TileKey& tile);
    // The server's word on each tile it lists: laid or removed, whatever this client showed.
    void applyServerRoads(Drovel::Message& message);
    [[nodiscard]] const Vesk::Spritesheet* sheetFor(std::uint8_t code) const;

    std::map<TileKey, std::uint8_t> roads;
    std::vector<TileKey> pending;
    std::vector<sf::IntRect> pieces;
    Chunk* chunk = nullptr;
    Vesk::Spritesheet* pathSheet;
    Vesk::Spritesheet* squareSheet;
    sf::Sprite sprite;
    sf::Vector2u windowSize;
    sf::FloatRect view;
    sf::Vector2f cursor;
    bool roadMode = false;
};

} // namespace LUM
