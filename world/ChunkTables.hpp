#pragma once
// Internal to the chunk: what every Chunk of the process shares. The tile sheets, the mask, the minimap's
// render texture and the map texture are filled once and live until the process ends; so does every
// quadtree a load created, because bodies keep pointing into it after the chunk itself is gone.

#include "engine/Spritesheet.hpp"
#include "world/QuadTree.hpp"

#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Texture.hpp>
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
    sf::Texture mapTexture;
    std::vector<std::unique_ptr<QuadTree>> trees;
    QuadTree* worldTree = nullptr;

    // The one instance, created on first use and deliberately never destroyed: graphics objects must not
    // be torn down after the graphics context during static destruction.
    static ChunkTables& get();
    // The sheet loaded under that file name (an empty one for a name never loaded).
    Vesk::Spritesheet& sheet(const std::string& file) { return sheets[file]; }
};

} // namespace LUM
