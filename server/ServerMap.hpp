// The map as the server knows it: the biome of every tile, read from the same
// picture the clients load, and the trees planted on it with the entity
// numbers and feet the clients give them. Read once at start; after that
// every call is a lookup that any thread may make.
#pragma once

#include "world/MapLayout.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace LUM::Server {

class ServerMap final {
public:
    struct Tree final {
        std::uint32_t entity = 0;
        float x = 0; // the foot, in world units
        float y = 0;
    };

    // Reads the PNG at `path`. Throws std::runtime_error naming the file when
    // it cannot be read, is no PNG, or holds no tile of any biome.
    [[nodiscard]] static ServerMap load(const std::string& path);
    // A map from biome ids, row by row (`biomes[x + y * width]`).
    ServerMap(unsigned width, unsigned height, std::vector<std::uint8_t> biomes);

    [[nodiscard]] unsigned getWidth() const { return width; }
    [[nodiscard]] unsigned getHeight() const { return height; }
    // The world's size in units.
    [[nodiscard]] float getExtentX() const;
    [[nodiscard]] float getExtentY() const;
    // 0 (None) outside the map.
    [[nodiscard]] unsigned biomeAt(unsigned x, unsigned y) const;
    // A tile that takes road: on the map, and not water.
    [[nodiscard]] bool isLand(unsigned x, unsigned y) const;

    [[nodiscard]] const std::vector<Tree>& getTrees() const { return trees; }
    // The tree with that entity number; null when the number names no tree.
    [[nodiscard]] const Tree* findTree(std::uint32_t entity) const;
    // Appends the trees whose foot is within `radius` of (x, y).
    void treesNear(float x, float y, float radius, std::vector<const Tree*>& out) const;

private:
    // Trees are bucketed by square cells of this many tiles, for treesNear.
    static constexpr unsigned cellTiles = 4;

    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::uint8_t> biomes;
    std::vector<Tree> trees;
    // Index into trees of each planted entity number past the first, or -1
    // for a cactus.
    std::vector<std::int32_t> byPlanting;
    unsigned cellsX = 0;
    unsigned cellsY = 0;
    std::vector<std::vector<std::uint32_t>> cells;
};

} // namespace LUM::Server
