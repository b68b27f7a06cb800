/*
 * Turns a PNG into a grid of biome ids, derives the planted trees from that grid, and answers
 * lookups by tile, by entity number and by distance. Loading decodes and classifies the pixels,
 * then hands the ids to the constructor, which builds two indexes over one tree list: planting
 * number to tree, and square cell to trees. The lookups are const and only read what the
 * constructor built.
 */
#include "server/ServerMap.hpp"

#include "world/Biomes.hpp"

#include <algorithm>
#include <cmath>
#include <png.h>
#include <stdexcept>
#include <utility>

namespace LUM::Server {

ServerMap ServerMap::load(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        throw std::runtime_error("Cannot read the map picture '" + path + "': " + image.message);
    // Set before the buffer is sized, because PNG_IMAGE_SIZE depends on the format; libpng then
    // converts whatever the file holds to four bytes a pixel, which the loop below relies on.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        const std::string why = image.message;
        png_image_free(&image);
        throw std::runtime_error("Cannot read the map picture '" + path + "': " + why);
    }
    const unsigned width = image.width;
    const unsigned height = image.height;
    std::vector<std::uint8_t> biomes(static_cast<std::size_t>(width) * height);
    bool anyTile = false;
    for (std::size_t i = 0; i < biomes.size(); ++i) {
        const std::uint8_t* p = &pixels[i * 4];
        biomes[i] = static_cast<std::uint8_t>(biomeFromRgba({p[0], p[1], p[2], p[3]}));
        anyTile = anyTile || biomes[i] != None;
    }
    if (!anyTile)
        throw std::runtime_error("The map picture '" + path + "' has no tile of any biome");
    return ServerMap(width, height, std::move(biomes));
}

ServerMap::ServerMap(unsigned mapWidth, unsigned mapHeight, std::vector<std::uint8_t> tileBiomes)
    : width(mapWidth), height(mapHeight), biomes(std::move(tileBiomes)) {
    // Must come before the planting, whose callback reads the ids through biomeAt with only the
    // map's bounds to guard it.
    if (biomes.size() != static_cast<std::size_t>(width) * height)
        throw std::invalid_argument("ServerMap: the biomes do not fill the map");
    const auto plantings =
        MapLayout::plantings(width, height, [this](unsigned x, unsigned y) { return biomeAt(x, y); });
    // Rounded up so that a partial cell at the edge still exists: 10 tiles at 4 a cell give 3
    // cells, the last covering 2 tiles.
    cellsX = (width + cellTiles - 1) / cellTiles;
    cellsY = (height + cellTiles - 1) / cellTiles;
    cells.resize(static_cast<std::size_t>(cellsX) * cellsY);
    byPlanting.reserve(plantings.size());
    for (std::size_t i = 0; i < plantings.size(); ++i) {
        const MapLayout::Planting& planting = plantings[i];
        if (planting.kind != MapLayout::Planting::Kind::Tree) {
            // Keeps the positions in step with the entity numbers, which count every planting.
            // Tree, cactus, tree gives 0, -1, 1: the third planting has the first number plus 2
            // but sits at trees[1].
            byPlanting.push_back(-1);
            continue;
        }
        byPlanting.push_back(static_cast<std::int32_t>(trees.size()));
        // Bucketed by the planted tile, not by the foot, which may lie in a neighbouring cell;
        // treesNear widens its search for that.
        cells[planting.x / cellTiles + static_cast<std::size_t>(planting.y / cellTiles) * cellsX].push_back(
            static_cast<std::uint32_t>(trees.size()));
        trees.push_back({MapLayout::firstPlantedEntity + static_cast<std::uint32_t>(i), planting.footX(),
                         planting.footY()});
    }
}

float ServerMap::getExtentX() const {
    return static_cast<float>(width) * tileSize;
}

float ServerMap::getExtentY() const {
    return static_cast<float>(height) * tileSize;
}

unsigned ServerMap::biomeAt(unsigned x, unsigned y) const {
    if (x >= width || y >= height)
        return None;
    return biomes[x + static_cast<std::size_t>(y) * width];
}

bool ServerMap::isLand(unsigned x, unsigned y) const {
    const unsigned biome = biomeAt(x, y);
    return biome != None && !isWater(biome);
}

const ServerMap::Tree* ServerMap::findTree(std::uint32_t entity) const {
    // Without this the unsigned subtraction below would wrap round for smaller numbers.
    if (entity < MapLayout::firstPlantedEntity)
        return nullptr;
    const std::size_t planting = entity - MapLayout::firstPlantedEntity;
    if (planting >= byPlanting.size() || byPlanting[planting] < 0)
        return nullptr;
    return &trees[static_cast<std::size_t>(byPlanting[planting])];
}

void ServerMap::treesNear(float x, float y, float radius, std::vector<const Tree*>& out) const {
    // NaN would pass through the clamp into an undefined conversion to unsigned, and with no cells
    // `count - 1` would wrap.
    if (!std::isfinite(x) || !std::isfinite(y) || cells.empty())
        return;
    const float cellSize = tileSize * cellTiles;
    const auto cellOf = [cellSize](float v, unsigned count) {
        const float cell = std::floor(v / cellSize);
        // Clamped while still a float, since converting a negative one to unsigned is undefined.
        // Points off the map thus search the border cells.
        return static_cast<unsigned>(std::clamp(cell, 0.0f, static_cast<float>(count - 1)));
    };
    // A foot lies at most 45 units outside its tile, so the cells around reach a little further.
    const float reach = radius + tileSize;
    const unsigned x0 = cellOf(x - reach, cellsX), x1 = cellOf(x + reach, cellsX);
    const unsigned y0 = cellOf(y - reach, cellsY), y1 = cellOf(y + reach, cellsY);
    const float r2 = radius * radius;
    for (unsigned cy = y0; cy <= y1; ++cy)
        for (unsigned cx = x0; cx <= x1; ++cx)
            for (const std::uint32_t index : cells[cx + static_cast<std::size_t>(cy) * cellsX]) {
                const Tree& tree = trees[index];
                const float dx = tree.x - x;
                const float dy = tree.y - y;
                // Cells only narrow the candidates; this exact test, edge included, decides.
                // Results come in cell order, not by distance.
                if (dx * dx + dy * dy <= r2)
                    out.push_back(&tree);
            }
}

} // namespace LUM::Server
