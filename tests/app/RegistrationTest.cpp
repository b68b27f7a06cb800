// The game's real component kinds and templates, put together as start-up does
// from the generated assets: the local character gets its parts, and the world
// its snakes.

#include "app/Registration.hpp"

#include "app/Startup.hpp"
#include "engine/Engine.hpp"
#include "runtime/EntitySystem.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace LUM {
namespace {

std::set<std::string> componentNames(const Drovel::EntitySystem& system, Drovel::EntityId entity) {
    std::set<std::string> names;
    for (const Drovel::Component* component : system.getEntityComponents(entity))
        names.insert(component->name);
    return names;
}

std::vector<Drovel::EntityId> entitiesWith(const Drovel::EntitySystem& system, const std::string& name) {
    // The count is of live entities, so ids run on past it once any was destroyed.
    std::vector<Drovel::EntityId> found;
    std::uint32_t live = 0;
    for (Drovel::EntityId entity = 1; live < system.getEntityCount(); ++entity) {
        if (!system.isValid(entity))
            continue;
        ++live;
        if (!system.getEntityComponents(entity, name).empty())
            found.push_back(entity);
    }
    return found;
}

TEST(RegistrationTest, TheWorldStartsWithACompleteCharacterAndItsSnakes) {
    const char* assets = std::getenv("LUMENFOLD_ASSET_DIR");
    ASSERT_TRUE(assets && *assets) << "LUMENFOLD_ASSET_DIR names no asset folder";
    ASSERT_TRUE(std::getenv("DISPLAY")) << "the textures need an X display (set DISPLAY)";
    std::filesystem::current_path(assets);

    Drovel::EntitySystem system(false);
    Vesk::Engine engine(system, 255);
    registerComponents(engine);
    loadSharedAssets();
    createWorld(system);

    const auto men = entitiesWith(system, "LUM.Game.Man");
    ASSERT_EQ(men.size(), 1u);
    // The local player's character brings the overlay that labels and maps the other players.
    const std::set<std::string> manParts{"LUM.Game.Man", "LUM.Physical", "LUM.Components.Soul",
                                         "LUM.Game.ManOverlay"};
    EXPECT_EQ(componentNames(system, men.front()), manParts);

    const auto snakes = entitiesWith(system, "LUM.Game.Snake");
    EXPECT_EQ(snakes.size(), static_cast<std::size_t>(snakeCount));
    EXPECT_EQ(snakeCount, 24);
    const std::set<std::string> snakeParts{"LUM.Game.Snake", "LUM.Physical", "LUM.Components.Soul"};
    for (const Drovel::EntityId snake : snakes)
        EXPECT_EQ(componentNames(system, snake), snakeParts) << "snake entity " << snake;

    EXPECT_EQ(entitiesWith(system, "LUM.Game.Chunk").size(), 1u);
    EXPECT_EQ(entitiesWith(system, "LUM.Game.RoadManager").size(), 1u);
    EXPECT_FALSE(entitiesWith(system, "LUM.Game.Tree").empty());
}

} // namespace
} // namespace LUM
