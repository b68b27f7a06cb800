// Prints where the game plants its trees on the map in the working directory,
// one "x y" line per tree foot, in planting order. The window tests walk to
// the nearest one; asking the game's own loader keeps them right when the map
// picture changes. With "--spawn NAME..." it prints instead, one "x y" line per
// name, where a player of that name first stands.

#include "actors/ManLook.hpp"
#include "actors/ManMotion.hpp"
#include "engine/Vector3.hpp"
#include "runtime/EntitySystem.hpp"
#include "world/Chunk.hpp"

#include <SFML/Window/Context.hpp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

bool printTrees = true;

// Stands in for a tree: it only reports where the chunk puts it.
class TreeFoot final : public Drovel::Component {
public:
    TreeFoot() : Drovel::Component("LUM.Game.Tree") {}
    void onAttached() override {
        requestMessage(
            "SetPosition",
            [](Drovel::Message& message) {
                const auto foot = boost::any_cast<Vesk::Math::Vector3>(message.payload);
                if (printTrees) {
                    std::printf("%g %g\n", foot.x, foot.y);
                }
            },
            true);
    }
};

class Nothing final : public Drovel::Component {
public:
    Nothing() : Drovel::Component("LUM.Game.Cactus") {}
};

} // namespace

int main(int argc, char** argv) {
    const bool spawns = argc > 1 && std::string(argv[1]) == "--spawn";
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
        printTrees = !spawns;
        chunk->load("Example Chunk.png");
        for (int i = 2; spawns && i < argc; ++i) {
            const Vesk::Math::Vector2 spot = LUM::ManMotion::spawnPoint(
                LUM::ManLook::hashOf(sf::String::fromUtf8(argv[i], argv[i] + std::strlen(argv[i]))),
                [chunk](unsigned x, unsigned y) { return chunk->getBiome(x, y); });
            std::printf("%g %g\n", spot.x, spot.y);
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
