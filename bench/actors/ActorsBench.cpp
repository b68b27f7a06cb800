// The cost of delivering one frame's draw message and one click to every tree and cactus of the world.
// The world is the map picture named by LUMENFOLD_MAP (or "Example Chunk.png" in LUMENFOLD_ASSET_DIR),
// planted as start-up plants it; without a map, 5,000 trees stand at random over the world instead.
// Needs a display (the draw paints into a render texture): DISPLAY=:N bench_actors_ActorsBench

#include "actors/Cactus.hpp"
#include "actors/Tree.hpp"
#include "actors/Woody.hpp"
#include "engine/Event2.hpp"
#include "engine/Event3.hpp"
#include "engine/Vector3.hpp"
#include "runtime/EntitySystem.hpp"
#include "runtime/Message.hpp"
#include "world/Chunk.hpp"
#include "world/Physical.hpp"

#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/View.hpp>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using Click = Vesk::Event2<sf::Vector2f, bool>;
using Draw = Vesk::Event3<sf::RenderTarget*, sf::FloatRect, float>;

template <class T> Drovel::Component* make() {
    return new T();
}

std::string findMap() {
    if (const char* map = std::getenv("LUMENFOLD_MAP")) {
        return map;
    }
    if (const char* assets = std::getenv("LUMENFOLD_ASSET_DIR")) {
        const auto path = std::filesystem::path(assets) / "Example Chunk.png";
        if (std::filesystem::exists(path)) {
            return path.string();
        }
    }
    return {};
}

struct World {
    World() {
        es.registerComponent(LUM::Tree::registeredName, make<LUM::Tree>);
        es.registerComponent(LUM::Cactus::registeredName, make<LUM::Cactus>);
        es.registerComponent(LUM::Woody::registeredName, make<LUM::Woody>);
        es.registerComponent(LUM::Chunk::registeredName, make<LUM::Chunk>);
        es.registerComponent(LUM::Physical::registeredName, make<LUM::Physical>);
        es.registerTemplate("LUM.Tree", {LUM::Tree::registeredName, LUM::Physical::registeredName});
        es.registerTemplate("LUM.Cactus", {LUM::Cactus::registeredName, LUM::Physical::registeredName});
        es.registerTemplate("LUM.Woody", {LUM::Woody::registeredName, LUM::Physical::registeredName});
        target.create(800, 600);

        const std::string map = findMap();
        const Drovel::EntityId before = es.createEntity();
        if (!map.empty()) {
            auto* chunk = static_cast<LUM::Chunk*>(es.createComponent(LUM::Chunk::registeredName));
            es.addComponent(before, chunk);
            chunk->load(map);
            // Only the planted actors stay: the ground's own drawing is not what is measured here.
            es.destroyEntity(before);
            source = map;
        } else {
            for (int i = 0; i < 5000; ++i) {
                const Drovel::EntityId tree = es.instantiateTemplate("LUM.Tree");
                es.sendLocalMessage(tree, "SetPosition",
                                    Vesk::Math::Vector3(static_cast<float>(std::rand() % 23040),
                                                        static_cast<float>(std::rand() % 23040), 0));
            }
            source = "5000 trees at random";
        }
        for (Drovel::EntityId e = before + 1; es.isValid(e); ++e) {
            trees += es.getEntityComponents(e, LUM::Tree::registeredName).size();
            cacti += es.getEntityComponents(e, LUM::Cactus::registeredName).size();
        }
        std::printf("World: %s; %zu trees, %zu cacti\n", source.c_str(), trees, cacti);
        drawId = es.getId(Drovel::RequestType::MessageName, "LUM.Game.Draw");
        clickId = es.getId(Drovel::RequestType::MessageName, "LUM.Game.Click");
    }

    void count(benchmark::State& state) const {
        state.counters["trees"] = static_cast<double>(trees);
        state.counters["cacti"] = static_cast<double>(cacti);
    }

    Drovel::EntitySystem es;
    sf::RenderTexture target;
    std::string source;
    std::size_t trees = 0;
    std::size_t cacti = 0;
    Drovel::NameId drawId = 0;
    Drovel::NameId clickId = 0;
};

World& world() {
    static World instance;
    return instance;
}

// The view of a player at the start position.
const sf::FloatRect startView(11520 - 400, 11520 - 300, 800, 600);

void drawFrame(benchmark::State& state, const sf::FloatRect& visible) {
    World& w = world();
    w.target.setView(sf::View(visible));
    for (auto _ : state) {
        w.target.clear();
        Drovel::Message message(Drovel::MessageType::Plain, nullptr, Draw{&w.target, visible, 1.0f / 60.0f});
        w.es.sendGlobalMessage(w.drawId, message);
        w.target.display();
    }
    w.count(state);
}

void BM_DrawAtTheStart(benchmark::State& state) {
    drawFrame(state, startView);
}
void BM_DrawWithNothingOnScreen(benchmark::State& state) {
    drawFrame(state, {-5000, -5000, 800, 600});
}

// A click on open ground is offered to every tree and cactus before it falls through.
void BM_ClickOnNothing(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        Drovel::Message message(Drovel::MessageType::Plain, nullptr, Click{{-500, -500}, false});
        w.es.sendGlobalMessage(w.clickId, message);
        benchmark::DoNotOptimize(message.handled);
    }
    w.count(state);
}

BENCHMARK(BM_DrawAtTheStart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawWithNothingOnScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClickOnNothing)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
