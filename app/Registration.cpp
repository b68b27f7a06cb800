/*
 * Fills the entity system with a factory for each component name and with templates that group
 * those names into ready-made entities. runGame hooks registerComponents up before it initializes
 * the engine, so that createCore and createWorld can later ask for components and templates by
 * string. Those strings are the only link, so a name changed here must change in the callers too.
 */
#include "app/Registration.hpp"

#include "actors/Cactus.hpp"
#include "actors/Man.hpp"
#include "actors/RoadManager.hpp"
#include "actors/Snake.hpp"
#include "actors/Tree.hpp"
#include "actors/Woody.hpp"
#include "app/GameClass.hpp"
#include "engine/Engine.hpp"
#include "hud/Soul.hpp"
#include "hud/UI.hpp"
#include "runtime/EntitySystem.hpp"
#include "world/Chunk.hpp"
#include "world/Physical.hpp"

#include <stdexcept>

namespace LUM {
namespace {
// T needs a default constructor and Drovel::Component as an accessible base. The new object is
// handed over as a raw pointer and not kept here.
template <class T> Drovel::Component* make() {
    return new T();
}
} // namespace

void registerComponents(Vesk::Engine& engine) {
    auto* entitySystem = engine.getService<Drovel::EntitySystem>();
    if (!entitySystem)
        throw std::runtime_error("registerComponents: the engine has no entity system");

    // GameClass takes the engine when it is constructed, so its factory is a lambda instead of
    // make. It holds the engine by reference, which must still exist whenever a core is created.
    entitySystem->registerComponent("LUM.Core",
                                    [&engine]() -> Drovel::Component* { return new GameClass(&engine); });
    entitySystem->registerComponent("LUM.Game.Chunk", make<Chunk>);
    entitySystem->registerComponent("LUM.Game.Man", make<Man>);
    entitySystem->registerComponent("LUM.Game.Tree", make<Tree>);
    entitySystem->registerComponent("LUM.Game.Snake", make<Snake>);
    entitySystem->registerComponent("LUM.Game.Cactus", make<Cactus>);
    entitySystem->registerComponent("LUM.Game.Woody", make<Woody>);
    entitySystem->registerComponent("LUM.Game.RoadManager", make<RoadManager>);
    entitySystem->registerComponent("LUM.Physical", make<Physical>);
    entitySystem->registerComponent("LUM.Components.UI", make<Components::UI>);
    entitySystem->registerComponent("LUM.Components.Soul", make<Components::Soul>);

    entitySystem->registerTemplate("LUM.Cactus", {"LUM.Game.Cactus", "LUM.Physical"});
    entitySystem->registerTemplate("LUM.Tree", {"LUM.Game.Tree", "LUM.Physical"});
    entitySystem->registerTemplate("LUM.Woody", {"LUM.Game.Woody", "LUM.Physical"});
    entitySystem->registerTemplate("LUM.Man", {"LUM.Game.Man", "LUM.Physical", "LUM.Components.Soul"});
    entitySystem->registerTemplate("LUM.Snake", {"LUM.Game.Snake", "LUM.Physical", "LUM.Components.Soul"});
}

} // namespace LUM
