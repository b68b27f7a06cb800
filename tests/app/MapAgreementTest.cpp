// The client and the server must know every tree by the same number at the same place: a felling names
// the tree by its entity number. The client is built in its real start-up order from the map the asset
// tool makes, and the server reads that map its own way, without graphics.
#include "actors/Tree.hpp"
#include "app/Registration.hpp"
#include "app/Startup.hpp"
#include "engine/Engine.hpp"
#include "runtime/EntitySystem.hpp"
#include "server/ServerMap.hpp"
#include "world/AssetFiles.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace LUM {
namespace {

TEST(MapAgreement, ClientAndServerKnowEveryTreeByTheSameNumberAtTheSamePlace) {
    const char* assets = std::getenv("LUMENFOLD_ASSET_DIR");
    ASSERT_TRUE(assets && *assets) << "LUMENFOLD_ASSET_DIR names no asset folder";
    ASSERT_TRUE(std::getenv("DISPLAY")) << "the textures need an X display (set DISPLAY)";
    std::filesystem::current_path(assets);
    const auto server = Server::ServerMap::load(AssetFiles::map);

    Drovel::EntitySystem system(false);
    Vesk::Engine engine(system, 255);
    registerComponents(engine);
    loadSharedAssets();
    createCore(system);
    createWorld(system);

    std::size_t trees = 0;
    std::uint32_t live = 0;
    for (Drovel::EntityId entity = 1; live < system.getEntityCount(); ++entity) {
        if (!system.isValid(entity))
            continue;
        ++live;
        const auto components = system.getEntityComponents(entity, "LUM.Game.Tree");
        const Server::ServerMap::Tree* known = server.findTree(entity);
        if (components.empty()) {
            EXPECT_EQ(known, nullptr) << "the server has a tree " << entity << " the client lacks";
            continue;
        }
        ++trees;
        ASSERT_NE(known, nullptr) << "the client's tree " << entity << " is unknown to the server";
        const sf::FloatRect& bounds = static_cast<const Tree*>(components.front())->getBounds();
        EXPECT_EQ(bounds.left + 180.0f, known->x) << "tree " << entity;
        EXPECT_EQ(bounds.top + 540.0f, known->y) << "tree " << entity;
    }
    EXPECT_EQ(trees, server.getTrees().size());
    EXPECT_GT(trees, 100u) << "the generated map should plant a forest";
}

} // namespace
} // namespace LUM
