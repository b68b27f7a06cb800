// The cost of one local player's update: binds, biome, floors, steering, the
// map edge and the draw-order change, in a small world with the engine's input
// manager fed by a held key. Textures need a display.

#include "actors/Man.hpp"
#include "bench/actors/AssetFolderMain.hpp"
#include "engine/Engine.hpp"
#include "engine/InputManager.hpp"
#include "runtime/EntitySystem.hpp"
#include "tests/actors/ManAssets.hpp"
#include "world/Chunk.hpp"
#include "world/Physical.hpp"

#include <SFML/Graphics/Image.hpp>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

// Adds nothing to the base component but its kind, so an entity made with it does no work of its
// own.
class Stub final : public Drovel::Component {
public:
    explicit Stub(std::string kind) : Drovel::Component(std::move(kind)) {}
};

// Runs before the working directory changes, hence the full paths. The folder is created first
// because saving an image does not create missing directories.
void writeAssets(const fs::path& dir) {
    fs::create_directories(dir);
    sf::Image map;
    map.create(16, 16, sf::Color(30, 255, 0));
    map.setPixel(3, 3, sf::Color(64, 49, 252));
    map.saveToFile((dir / "map.png").string());
    LUM::Testing::writeManAnimation(dir);
}

constexpr const char* binds = R"({"Binds": ["Up", "Down", "Left", "Right", "Run", "Jump"],
  "Primary": [{"Input": "Right", "Key": {"Key": "D"}}, {"Input": "Down", "Key": {"Key": "S"}}],
  "Secondary": []})";

void BM_LocalManUpdate(benchmark::State& state) {
    Drovel::EntitySystem system;
    Vesk::Engine engine(system, 255);
    auto* input = engine.getService<Vesk::InputManager>();
    input->parseBinds(binds);
    // Stands in for the real keyboard: D and S, bound to Right and Down, read as held at each
    // update and other keys as released, so the figure does not depend on anyone's typing.
    input->setKeySource(
        [](sf::Keyboard::Key key) { return key == sf::Keyboard::D || key == sf::Keyboard::S; });
    system.registerComponent("LUM.Game.Man", [] { return new LUM::Man(); });
    system.registerComponent("LUM.Physical", [] { return new LUM::Physical(); });
    system.registerComponent("LUM.Game.Chunk", [] { return new LUM::Chunk(); });
    system.registerComponent("Test.Plant", [] { return new Stub("Test.Plant"); });
    system.registerTemplate("LUM.Tree", {"Test.Plant"});
    system.registerTemplate("LUM.Cactus", {"Test.Plant"});
    system.registerTemplate("LUM.Man", {"LUM.Game.Man", "LUM.Physical"});
    const Drovel::EntityId world = system.createEntity();
    auto* chunk = static_cast<LUM::Chunk*>(system.createComponent("LUM.Game.Chunk"));
    system.addComponent(world, chunk);
    // The relative name resolves because the benchmarks run after the working directory has become
    // the folder that writeAssets filled.
    chunk->load("map.png");
    // A crowd of other players to share the draw-order list with.
    LUM::Man* player = nullptr;
    // The row runs from x = 200 to x = 1150 at y = 500, and the first man made is kept as the one
    // to update.
    for (int i = 0; i < 20; ++i) {
        const Drovel::EntityId entity = system.instantiateTemplate("LUM.Man");
        auto* man = static_cast<LUM::Man*>(system.getEntityComponents(entity, "LUM.Game.Man").front());
        man->getPhysical()->setPosition({200.0f + 50.0f * static_cast<float>(i), 500, 0});
        if (!player) {
            player = man;
        }
    }
    // Takes the player out of the row, 200 units from its nearest neighbour, the man made at i =
    // 10 and standing at (700, 500).
    player->getPhysical()->setPosition({700, 700, 0});
    // Nothing puts the player back between iterations, so each one starts from the state the last
    // one left, with a fixed time step however long it really took.
    for (auto _ : state) {
        player->update(1.0f / 33.0f);
    }
}
BENCHMARK(BM_LocalManUpdate);

} // namespace

int main(int argc, char** argv) {
    return LUM::Bench::runInAssetFolder(argc, argv, "bench_actors_ManBench", "textures", "man-bench-",
                                        writeAssets);
}
