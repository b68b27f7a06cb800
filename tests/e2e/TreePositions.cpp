// Prints where the game plants its trees on the map in the working directory,
// one "x y" line per tree foot, in planting order. The window tests walk to
// the nearest one; asking the game's own loader keeps them right when the map
// picture changes.

#include "engine/Vector3.hpp"
#include "runtime/EntitySystem.hpp"
#include "world/Chunk.hpp"

#include <SFML/Window/Context.hpp>
#include <cstdio>
#include <exception>

namespace {

// Stands in for a tree: it only reports where the chunk puts it.
class TreeFoot final : public Drovel::Component {
public:
    TreeFoot() : Drovel::Component("LUM.Game.Tree") {}
    void onAttached() override {
        requestMessage(
            "SetPosition",
            [](Drovel::Message& message) {
                const auto foot = boost::any_cast<Vesk::Math::Vector3>(message.payload);
                std::printf("%g %g\n", foot.x, foot.y);
            },
            true);
    }
};

class Nothing final : public Drovel::Component {
public:
    Nothing() : Drovel::Component("LUM.Game.Cactus") {}
};

} // namespace

int main() {
    try {
        sf::Context context; // the chunk loads its tile sheets as textures
        Drovel::EntitySystem entitySystem(false);
        entitySystem.registerComponent("LUM.Game.Tree",
                                       [] { return static_cast<Drovel::Component*>(new TreeFoot()); });
        entitySystem.registerComponent("LUM.Game.Cactus",
                                       [] { return static_cast<Drovel::Component*>(new Nothing()); });
        entitySystem.registerComponent(LUM::Chunk::registeredName,
                                       [] { return static_cast<Drovel::Component*>(new LUM::Chunk()); });
        entitySystem.registerTemplate("LUM.Tree", {"LUM.Game.Tree"});
        entitySystem.registerTemplate("LUM.Cactus", {"LUM.Game.Cactus"});
        auto* chunk = static_cast<LUM::Chunk*>(entitySystem.createComponent(LUM::Chunk::registeredName));
        entitySystem.addComponent(entitySystem.createEntity(), chunk);
        chunk->load("Example Chunk.png");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
