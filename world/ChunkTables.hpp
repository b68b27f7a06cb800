#pragma once
// Internal to the chunk: what every Chunk of the process shares. The tile sheets, the mask, the minimap's
// render texture and the map texture are filled once and live until the process ends; so does every
// quadtree a load created, because bodies keep pointing into it after the chunk itself is gone.

#include "engine/Spritesheet.hpp"
#include "world/QuadTree.hpp"

#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/Graphics/View.hpp>
#include <SFML/System/Vector2.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace LUM {

struct ChunkTables {
    // True once the first Chunk has loaded the sheets, the mask and the minimap texture.
    bool filled = false;
    // The tile sheets by file name.
    std::map<std::string, Vesk::Spritesheet> sheets;
    sf::Texture maskTexture;
    sf::RenderTexture minimapTexture;
    // What the screen shows of it: a plain copy taken after every composition. Sampling a render texture's
    // own texture makes the software renderer finish all the frame's drawing queued so far, every frame.
    sf::Texture minimapPicture;
    sf::Texture mapTexture;
    std::vector<std::unique_ptr<QuadTree>> trees;
    QuadTree* worldTree = nullptr;

    // The one instance, created on first use and deliberately never destroyed: graphics objects must not
    // be torn down after the graphics context during static destruction.
    static ChunkTables& get();
    // Copies the minimap as composed into minimapPicture.
    void keepMinimap();
    // The sheet loaded under that file name (an empty one for a name never loaded).
    Vesk::Spritesheet& sheet(const std::string& file) { return sheets[file]; }
};

// What decides the pixels of a chunk's ground on a target: the target's size, its view, the visible
// rectangle asked for, and the version of the tiles (a load or a shore step changes them).
struct GroundKey {
    sf::Vector2u targetSize;
    sf::Vector2f centre;
    sf::Vector2f viewSize;
    float rotation = 0;
    sf::FloatRect viewport;
    sf::FloatRect visible;
    unsigned version = 0;

    bool operator==(const GroundKey&) const = default;
};

// A chunk's ground as last drawn, kept in a render texture of the target's size while nothing that decides
// its pixels changes: standing still, a frame then copies one picture instead of redrawing every tile.
struct GroundCache {
    sf::RenderTexture texture;
    // The key of the previous frame, and how many frames in a row have had it.
    GroundKey lastKey;
    unsigned steadyFrames = 0;
    // True while texture holds the ground of lastKey.
    bool holdsLastKey = false;
    // Set when the render texture could not be made: the ground is then always drawn tile by tile.
    bool unavailable = false;
};

} // namespace LUM
