// What a crowd of 200 other players in view costs to draw in one frame with their looks: every body
// with its shirt and trousers laid over it in the player's colours and its tinted hair, each name label
// drawn above the world, and a dot for each on the minimap. Beside it the same crowd drawn undressed
// (from a folder of the same pictures without the clothes sheet and the atlas packed with it, so that
// the atlas is cut without clothes, as before players had looks): the difference is what the looks cost.
// Drawn into an 800 x 600 picture seen as the game sees the world (1600 x 1200 units), and waited for
// (glFinish), so the figure includes the drawing itself.
//
// Needs a display and the generated pictures:
//   bench_actors_LooksBench [--benchmark_...]   (pictures from $LUMENFOLD_ASSET_DIR)

#include "actors/Man.hpp"
#include "actors/ManLook.hpp"
#include "actors/ManOverlay.hpp"
#include "engine/Engine.hpp"
#include "engine/InputManager.hpp"
#include "engine/ResourceManager.hpp"
#include "runtime/EntitySystem.hpp"
#include "world/AssetFiles.hpp"
#include "world/DrawMessages.hpp"
#include "world/Physical.hpp"

#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/OpenGL.hpp>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>

namespace {

constexpr int crowd = 200;

namespace fs = std::filesystem;

fs::path dressedFolder;
fs::path undressedFolder;

// Every picture of `assets` but the clothes and the atlas packed with them, linked into a folder of its
// own.
fs::path withoutClothes(const fs::path& assets) {
    const fs::path folder = fs::temp_directory_path() / ("lumenfold-undressed-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const fs::directory_entry& entry : fs::directory_iterator(assets)) {
        const std::string name = entry.path().filename().string();
        if (name != LUM::AssetFiles::manClothes && name != LUM::AssetFiles::manAtlas &&
            name != LUM::AssetFiles::manAtlasIndex) {
            fs::create_symlink(fs::absolute(entry.path()), folder / name);
        }
    }
    return folder;
}

void drawCrowd(benchmark::State& state, bool dressed) {
    LUM::Man::resetSharedState();
    LUM::ManLook::resetPalette();
    Drovel::EntitySystem system;
    Vesk::Engine engine(system, 255);
    engine.getService<Vesk::InputManager>()->parseBinds(
        R"({"Binds": ["Up", "Down", "Left", "Right", "Run", "Jump"], "Primary": [], "Secondary": []})");
    // The atlas is made when the first character is, from the folder it is made in.
    fs::current_path(dressed ? dressedFolder : undressedFolder);
    system.registerComponent("LUM.Game.Man", [] { return new LUM::Man(); });
    system.registerComponent("LUM.Physical", [] { return new LUM::Physical(); });
    system.registerTemplate("LUM.Man", {"LUM.Game.Man", "LUM.Physical"});
    system.instantiateTemplate("LUM.Man"); // the local player, whose overlay draws labels and dots
    for (int i = 0; i < crowd; ++i) {
        const Drovel::EntityId entity = system.instantiateTemplate("LUM.Man");
        system.sendLocalMessage(entity, "Man.SetName",
                                std::tuple<unsigned int, sf::String>(i + 1, "Player " + std::to_string(i)));
        // Twenty across and ten down, all in view around the local player at the start.
        system.sendLocalMessage(entity, "SetPosition",
                                Vesk::Math::Vector3(10800.0f + static_cast<float>(i % 20) * 75.0f,
                                                    11000.0f + static_cast<float>(i / 20) * 110.0f, 0));
    }
    sf::RenderTexture target;
    if (!target.create(800, 600)) {
        state.SkipWithError("no render texture");
        return;
    }
    const sf::View world(sf::Vector2f(11520, 11385), sf::Vector2f(1600, 1200));
    const sf::FloatRect visible(11520 - 800, 11385 - 600, 1600, 1200);
    const sf::View screen(sf::FloatRect(0, 0, 800, 600));
    for (auto _ : state) {
        target.clear();
        target.setView(world);
        system.sendGlobalMessage(LUM::GameMessages::draw.name, LUM::DrawPayload{&target, visible, 1 / 60.0f});
        target.setView(screen);
        system.sendGlobalMessage(LUM::GameMessages::drawUi.name,
                                 LUM::DrawPayload{&target, sf::FloatRect(0, 0, 800, 600), 1 / 60.0f});
        target.display();
        glFinish();
    }
    state.counters["players"] = crowd;
}

void BM_CrowdWithLooks(benchmark::State& state) {
    drawCrowd(state, true);
}
void BM_CrowdUndressed(benchmark::State& state) {
    drawCrowd(state, false);
}
BENCHMARK(BM_CrowdUndressed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrowdWithLooks)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    const char* assets = std::getenv("LUMENFOLD_ASSET_DIR");
    if (!std::getenv("DISPLAY") || !assets) {
        std::cerr << "bench_actors_LooksBench: needs an X display and LUMENFOLD_ASSET_DIR (the generated "
                     "pictures)\n";
        return 1;
    }
    dressedFolder = fs::absolute(assets);
    undressedFolder = withoutClothes(dressedFolder);
    fs::current_path(dressedFolder);
    LUM::ResourceManager::loadTexture("Man::Looks", LUM::AssetFiles::manLooks);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::current_path(dressedFolder);
    fs::remove_all(undressedFolder);
    return 0;
}
