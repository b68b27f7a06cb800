#pragma once
// Shared by the world's benchmarks: where the generated assets are, and stand-ins for the tree and cactus
// components that give their Physical the same shape and stillness as the real actors do.

#include "runtime/Component.hpp"
#include "runtime/EntitySystem.hpp"
#include "world/Chunk.hpp"
#include "world/CircleCollisionShape.hpp"
#include "world/Physical.hpp"
#include "world/PolygonCollisionShape.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace LUM::BenchWorld {

// The generated asset folder ($LUMENFOLD_ASSET_DIR, else the build tree's), or empty when it holds no map.
inline std::string assetDir() {
    const char* env = std::getenv("LUMENFOLD_ASSET_DIR");
    const std::string dir = env != nullptr && *env != '\0' ? env : LUMENFOLD_DEFAULT_ASSET_DIR;
    return std::filesystem::exists(std::filesystem::path(dir) / "Example Chunk.png") ? dir : std::string();
}

inline bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

// Counts what the chunk planted, and shapes its Physical as the actor would.
class StandIn final : public Drovel::Component {
public:
    explicit StandIn(const std::string& name) : Drovel::Component(name) {}
    void onAttached() override {
        const bool tree = name == "Bench.Tree";
        ++(tree ? trees : cacti);
        requestComponent(
            Physical::registeredName,
            [tree](Drovel::Message& m) {
                auto* physical = dynamic_cast<Physical*>(m.sender);
                if (m.type != Drovel::MessageType::ComponentAdded || physical == nullptr) {
                    return;
                }
                physical->setShape(tree ? static_cast<CollisionShape*>(createOctagonShape({140, 70}, 25))
                                        : new CircleCollisionShape(25));
                physical->setStatic(true);
            },
            true);
    }
    static inline unsigned trees = 0;
    static inline unsigned cacti = 0;
};

inline void registerStandIns(Drovel::EntitySystem& system) {
    system.registerComponent(Physical::registeredName, [] { return new Physical; });
    system.registerComponent(Chunk::registeredName, [] { return new Chunk; });
    system.registerComponent("Bench.Tree", [] { return new StandIn("Bench.Tree"); });
    system.registerComponent("Bench.Cactus", [] { return new StandIn("Bench.Cactus"); });
    system.registerTemplate("LUM.Tree", {"Bench.Tree", Physical::registeredName});
    system.registerTemplate("LUM.Cactus", {"Bench.Cactus", Physical::registeredName});
}

// Loads the generated map into a fresh world, from the asset folder (the sheets are read from the working
// directory); null, and the benchmark says why, when the assets or the display are missing.
inline Chunk* loadWorld(Drovel::EntitySystem& system, benchmark::State& state) {
    const std::string dir = assetDir();
    if (dir.empty()) {
        state.SkipWithError("no generated assets: run lumenfold-assets or set LUMENFOLD_ASSET_DIR");
        return nullptr;
    }
    if (!haveDisplay()) {
        state.SkipWithError("the chunk needs an X display: set DISPLAY");
        return nullptr;
    }
    std::filesystem::current_path(dir);
    registerStandIns(system);
    const Drovel::EntityId world = system.createEntity();
    auto* chunk = static_cast<Chunk*>(system.createComponent(Chunk::registeredName));
    system.addComponent(world, chunk);
    // The generator's state before anyone seeds it, as in the game.
    std::srand(1);
    chunk->load("Example Chunk.png");
    return chunk;
}

} // namespace LUM::BenchWorld
