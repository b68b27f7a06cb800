// The ground of one frame at the default view (1600 x 1200 world units around the start) into a render
// texture, beside the floor for the same work: the same visible tiles as one vertex array in one draw call.
// Each iteration waits for the graphics pipeline to finish, so the figure is the whole cost of the frame's
// ground and not only the time to queue it.
#include "bench/world/BenchWorld.hpp"
#include "world/Chunk.hpp"
#include "world/ChunkTables.hpp"

#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/VertexArray.hpp>
#include <SFML/OpenGL.hpp>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace LUM {
namespace {

const sf::FloatRect defaultView(11520 - 800, 11520 - 600, 1600, 1200);

struct GroundScene {
    bool ready(benchmark::State& state) {
        chunk = BenchWorld::loadWorld(system, state);
        if (chunk == nullptr) {
            return false;
        }
        target.create(1600, 1200);
        target.setView(sf::View(defaultView));
        return true;
    }

    Drovel::EntitySystem system;
    Chunk* chunk = nullptr;
    sf::RenderTexture target;
};

void finish(sf::RenderTexture& target) {
    target.display();
    glFinish();
}

void BM_ChunkGroundDraw(benchmark::State& state) {
    GroundScene scene;
    if (!scene.ready(state)) {
        return;
    }
    for (auto _ : state) {
        scene.target.clear();
        scene.chunk->drawGround(scene.target, defaultView);
        finish(scene.target);
    }
    const sf::Rect<unsigned> tiles = scene.chunk->getVisibleTiles(defaultView);
    state.counters["tiles"] = static_cast<double>(tiles.width * tiles.height);
}

void BM_GroundFloorOneVertexArray(benchmark::State& state) {
    GroundScene scene;
    if (!scene.ready(state)) {
        return;
    }
    const sf::Rect<unsigned> range = scene.chunk->getVisibleTiles(defaultView);
    sf::VertexArray quads(sf::Triangles);
    for (unsigned x = range.left; x < range.left + range.width; ++x) {
        for (unsigned y = range.top; y < range.top + range.height; ++y) {
            const sf::Sprite& tile = scene.chunk->getTile(x, y);
            const sf::FloatRect b = tile.getGlobalBounds();
            const sf::IntRect r = tile.getTextureRect();
            const sf::Vertex corners[4] = {
                {{b.left, b.top}, sf::Vector2f(static_cast<float>(r.left), static_cast<float>(r.top))},
                {{b.left + b.width, b.top},
                 sf::Vector2f(static_cast<float>(r.left + r.width), static_cast<float>(r.top))},
                {{b.left + b.width, b.top + b.height},
                 sf::Vector2f(static_cast<float>(r.left + r.width), static_cast<float>(r.top + r.height))},
                {{b.left, b.top + b.height},
                 sf::Vector2f(static_cast<float>(r.left), static_cast<float>(r.top + r.height))},
            };
            for (const int i : {0, 1, 2, 0, 2, 3}) {
                quads.append(corners[i]);
            }
        }
    }
    const sf::Texture& grass = ChunkTables::get().sheet("grass.png").getTexture();
    for (auto _ : state) {
        scene.target.clear();
        scene.target.draw(quads, &grass);
        finish(scene.target);
    }
    state.counters["tiles"] = static_cast<double>(range.width * range.height);
}

BENCHMARK(BM_ChunkGroundDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GroundFloorOneVertexArray)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace LUM

BENCHMARK_MAIN();
