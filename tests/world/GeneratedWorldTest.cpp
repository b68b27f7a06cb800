// The world built from the generator's own assets: the map loads whole, the start stands on grass, borders
// and shore are dressed, and the minimap composed at the start shows the map's colours inside its mask
// with clear corners. Skips when the assets have not been generated.
#include "tests/world/WorldFiles.hpp"
#include "world/AssetFiles.hpp"
#include "world/Chunk.hpp"
#include "world/ChunkTables.hpp"

#include <SFML/Graphics/RenderTexture.hpp>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace LUM {
namespace {

int channelGap(sf::Color a, sf::Color b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

TEST(GeneratedWorld, TheStartAreaAndItsMinimap) {
    // The build tree's asset folder unless the environment names another.
    const char* env = std::getenv("LUMENFOLD_ASSET_DIR");
    const std::filesystem::path dir = env != nullptr && *env != '\0' ? env : LUMENFOLD_DEFAULT_ASSET_DIR;
    if (dir.empty() || !std::filesystem::exists(dir / AssetFiles::map)) {
        GTEST_SKIP() << "no generated assets in " << dir;
    }
    if (!WorldFiles::haveDisplay()) {
        GTEST_SKIP() << "the chunk's textures need an X display (set DISPLAY)";
    }
    std::filesystem::current_path(dir);
    Drovel::EntitySystem system;
    WorldFiles::registerWorld(system);
    const Drovel::EntityId world = system.createEntity();
    auto* chunk = static_cast<Chunk*>(system.createComponent(Chunk::registeredName));
    system.addComponent(world, chunk);
    ASSERT_TRUE(chunk->load(AssetFiles::map));

    ASSERT_EQ(chunk->getWidth(), 256u);
    ASSERT_EQ(chunk->getHeight(), 256u);
    EXPECT_EQ(chunk->getBiome(128, 128), Chunk::Grass);
    EXPECT_FALSE(WorldFiles::Marker::records.empty()) << "the map should plant trees";
    EXPECT_FALSE(chunk->getShoreSprites().empty()) << "the map has beaches by the sea";
    unsigned dressed = 0;
    const sf::Texture* grass = &ChunkTables::get().sheet(AssetFiles::grassSheet).getTexture();
    for (unsigned x = 0; x < 256; ++x) {
        for (unsigned y = 0; y < 256; ++y) {
            const unsigned biome = chunk->getBiome(x, y);
            if (biome == Chunk::Grass && chunk->getTile(x, y).getTexture() != grass) {
                ++dressed;
            }
        }
    }
    EXPECT_GT(dressed, 0u) << "grass next to other biomes takes transition frames";

    sf::RenderTexture screen;
    ASSERT_TRUE(screen.create(800, 600));
    chunk->drawMinimap(screen, {11520, 11520}, {1, 0});
    const sf::Image minimap = Chunk::getMinimapTexture().copyToImage();
    for (const auto& corner :
         {sf::Vector2u(0, 0), sf::Vector2u(174, 0), sf::Vector2u(0, 174), sf::Vector2u(174, 174)}) {
        EXPECT_EQ(minimap.getPixel(corner.x, corner.y).a, 0) << corner.x << ", " << corner.y;
    }
    // Near the centre the minimap shows the map picture's own colours (under a white mask).
    sf::Image map;
    ASSERT_TRUE(map.loadFromFile(AssetFiles::map));
    const sf::Vector2u probes[] = {{87, 87}, {70, 87}, {104, 87}, {87, 70}, {87, 104}};
    for (const auto& p : probes) {
        const sf::Color expected = map.getPixel(78 + static_cast<unsigned>(static_cast<float>(p.x) / 1.75f),
                                                78 + static_cast<unsigned>(static_cast<float>(p.y) / 1.75f));
        EXPECT_LE(channelGap(minimap.getPixel(p.x, p.y), expected), 8) << p.x << ", " << p.y;
    }
}

} // namespace
} // namespace LUM
