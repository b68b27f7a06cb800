#pragma once
// The whole game world: reads the map picture (one pixel per tile, its colour naming the biome), keeps the
// grid of biome ids and ground sprites, dresses the borders between biomes with transition frames, plants
// trees and cacti, creates the world's quadtree and hands it to every Physical ("AddToQuadTree" is answered
// with "SetTree"). Draws the ground ("LUM.Game.Draw", before every actor), the animated shore and the
// minimap with its heading arrow ("LUM.Game.DrawUi").
//
// The tile sheets, the mask and the minimap texture are class-wide, loaded from the working directory by
// the first Chunk constructed; a missing picture is reported by SFML on stderr and leaves its tiles blank.
// Main thread only. Constructing the first Chunk and drawing need a graphics context (an X display).

#include "runtime/Component.hpp"
#include "runtime/Message.hpp"
#include "world/GroundTile.hpp"
#include "world/MapVocabulary.hpp"

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/System/Vector2.hpp>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sf {
class RenderTarget;
}

namespace Vesk {
class Spritesheet;
}

namespace LUM {

class Physical;
class QuadTree;
struct GroundCache;
struct GroundKey;

class Chunk final : public Drovel::Component {
public:
    static constexpr const char* registeredName = "LUM.Game.Chunk";
    // World units per tile side.
    static constexpr float TileSize = tileSize;
    // Side of the minimap in screen pixels, and how many map pixels (tiles) it shows across.
    static constexpr unsigned minimapSize = 175;
    static constexpr unsigned minimapTiles = 100;
    // The minimap's distance from the top and right edges of the screen.
    static constexpr float minimapMargin = 12.0f;

    // The map's biome ids, also as Chunk::Grass and so on.
    using Biome = LUM::Biome;
    using enum LUM::Biome;

    Chunk();
    ~Chunk() override;

    void onAttached() override;

    // Builds the world from the picture at path: biomes, tile sprites, borders, trees and cacti, and a new
    // quadtree over it. Throws std::runtime_error "Couldn't load main chunk" naming the path when the picture
    // cannot be read. The chunk must have been created by the entity system (it plants entities).
    bool load(const std::string& path);

    // Biome id of tile (x, y); 0 outside the map (negative coordinates wrap to huge unsigned ones).
    [[nodiscard]] unsigned getBiome(unsigned x, unsigned y) const;
    [[nodiscard]] bool isOutside(unsigned x, unsigned y) const;
    [[nodiscard]] unsigned getWidth() const { return width; }
    [[nodiscard]] unsigned getHeight() const { return height; }
    // The ground sprite of an inside tile.
    // The tile's ground as a sprite, placed and scaled as it is drawn; without a texture outside every biome.
    [[nodiscard]] sf::Sprite getTile(unsigned x, unsigned y) const;
    [[nodiscard]] const std::vector<GroundTile*>& getShoreSprites() const { return shoreSprites; }
    // The reported local player's Man, or null.
    [[nodiscard]] Drovel::Component* getPlayer() const { return player; }

    // The tree created by the latest load, null before one.
    [[nodiscard]] static QuadTree* getWorldTree();
    // "Forest", "Grass", ... for an id; empty for an unknown id.
    [[nodiscard]] static std::string getBiomeName(unsigned id);
    [[nodiscard]] static sf::Color getBiomeColor(unsigned id);
    // First id (in id order) whose colour equals c in all four channels, 0 when none does.
    [[nodiscard]] static unsigned biomeFromColor(const sf::Color& c);

    // Seconds gathered towards the next shore step, and the one direction flag all shore sprites share.
    static float shoreTimer;
    static bool shoreForward;

    // Handlers of "LUM.Game.Draw" and "LUM.Game.DrawUi".
    void draw(Drovel::Message& message);
    void drawMap(Drovel::Message& message);
    // The tiles that a view onto the visible rectangle draws: columns [left, left + width) and rows likewise,
    // clamped to the map; a tile only partly visible at the right or bottom counts.
    [[nodiscard]] sf::Rect<unsigned> getVisibleTiles(const sf::FloatRect& visible) const;
    // The ground of the visible rectangle, and the shore step when it is due. While the view and the tiles
    // stay as they were for a few frames, the ground is copied from a picture of it taken from the same
    // view, pixel for pixel what drawing the tiles gives.
    void drawGround(sf::RenderTarget& target, const sf::FloatRect& visible);
    // The minimap composed around world position (x, y) and the arrow turned to heading (both in world
    // units); recomposed only when the tile origin differs from the last one.
    void drawMinimap(sf::RenderTarget& target, const sf::Vector2f& position, const sf::Vector2f& heading);
    // The 175 x 175 minimap picture as last composed.
    [[nodiscard]] static const sf::Texture& getMinimapTexture();
    // The colour the minimap shows each biome in, by biome id: the mean colour of its plain ground
    // frame (grass darkened for a forest), or the map picture's colour where the sheet is missing.
    [[nodiscard]] static std::array<sf::Color, 7> minimapColours();
    [[nodiscard]] sf::Vector2i getLastMapOrigin() const { return lastMapOrigin; }

private:
    struct GroundSheets;

    // The steps of load, in their order: the map picture, the grids and the quadtree; every tile's ground
    // and plantings; the borders between biomes.
    void readMap(const std::string& path);
    void layGround();
    void dressBorders();
    // Turns the map's layout into tile sprites and planted entities.
    struct Layer;
    // Calls dress with the sprite and the first matching rule of every tile of biome a that borders b.
    void dressBorder(unsigned a, unsigned b, const std::function<void(GroundTile&, int)>& dress);
    void generateBorder(unsigned a, unsigned b, const std::string& sheet, unsigned column);
    void generateShoreBorder(unsigned a, unsigned b, const std::string& sheet);
    void stepShore();
    // The tiles of range in their drawing order, one draw call per run of tiles sharing a sheet.
    void drawTiles(sf::RenderTarget& target, const sf::Rect<unsigned>& range) const;
    // Copies the cached ground when it holds this frame's; otherwise draws the tiles, and takes the
    // picture once the frame's key has held for a few frames. False when the cache cannot be used.
    bool drawCachedGround(sf::RenderTarget& target, const GroundKey& key, const sf::Rect<unsigned>& range);
    void plant(const std::string& templateName, unsigned x, unsigned y, int dx, int dy);
    [[nodiscard]] Physical* findPlayerPhysical() const;

    Drovel::Component* player = nullptr;
    sf::Image mapImage;
    sf::Vector2i lastMapOrigin{0, 0};
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned> biomes;
    // Pointers into tiles, which is sized once per load and never resized in between.
    std::vector<GroundTile*> shoreSprites;
    std::vector<GroundTile> tiles;
    // A tile's size on the ground, the ground sheets' frame size: tile (x, y) lies at (x, y) times it.
    sf::Vector2f tileStep;
    // Changed by every load and shore step: a cached picture of the ground with another version is stale.
    unsigned groundVersion = 0;
    std::unique_ptr<GroundCache> groundCache;
};

} // namespace LUM
