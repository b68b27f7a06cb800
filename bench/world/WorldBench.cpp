// The world's load and its fixed update: Chunk::load of the generated map, and one fixed step of the whole
// world (quadtree upkeep and every moving body) with 24 and with 1,000 moving bodies among the planted
// trees and cacti.
#include "bench/world/BenchWorld.hpp"
#include "world/Chunk.hpp"
#include "world/QuadTree.hpp"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

namespace LUM {
namespace {

using Vesk::Math::Vector3;

using BenchWorld::loadWorld;

void BM_ChunkLoad(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto system = std::make_unique<Drovel::EntitySystem>();
        BenchWorld::StandIn::trees = 0;
        BenchWorld::StandIn::cacti = 0;
        state.ResumeTiming();
        if (loadWorld(*system, state) == nullptr) {
            return;
        }
        state.PauseTiming();
        system.reset();
        state.ResumeTiming();
    }
    state.counters["trees"] = BenchWorld::StandIn::trees;
    state.counters["cacti"] = BenchWorld::StandIn::cacti;
}
BENCHMARK(BM_ChunkLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

// Moving bodies with the characters' octagon, spread over the land around the start, walking at a
// character's pace; they turn back at the edge of their area so that the crowd keeps its density.
void BM_WorldUpdate(benchmark::State& state) {
    Drovel::EntitySystem system;
    if (loadWorld(system, state) == nullptr) {
        return;
    }
    const auto count = static_cast<int>(state.range(0));
    std::mt19937 rng(42);
    const float lo = 11520 - 4000;
    const float hi = 11520 + 4000;
    std::uniform_real_distribution<float> where(lo, hi);
    std::uniform_real_distribution<float> heading(0, 6.2831853f);
    std::vector<Physical*> movers;
    for (int i = 0; i < count; ++i) {
        const Drovel::EntityId e = system.createEntity();
        auto* p = static_cast<Physical*>(system.createComponent(Physical::registeredName));
        system.addComponent(e, p);
        p->setShape(createOctagonShape({40, 40}, 10));
        p->setPosition({where(rng), where(rng), 0});
        const float a = heading(rng);
        p->setSpeed({150 * std::cos(a), 150 * std::sin(a), 0});
        movers.push_back(p);
    }
    const float dt = 1.0f / 33;
    const Drovel::NameId update = system.getId(Drovel::RequestType::MessageName, "LUM.Game.Update");
    for (auto _ : state) {
        Drovel::Message message(Drovel::MessageType::Plain, nullptr, dt);
        system.sendGlobalMessage(update, message);
        for (Physical* p : movers) {
            const Vector3 at = p->getPosition();
            Vector3 v = p->getSpeed();
            if ((at.x < lo && v.x < 0) || (at.x > hi && v.x > 0)) {
                v.x = -v.x;
            }
            if ((at.y < lo && v.y < 0) || (at.y > hi && v.y > 0)) {
                v.y = -v.y;
            }
            p->setSpeed(v);
        }
    }
    state.counters["moving"] = static_cast<double>(count);
    state.counters["stored"] = static_cast<double>(Chunk::getWorldTree()->collectAll().size());
}
BENCHMARK(BM_WorldUpdate)->Arg(24)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace LUM

BENCHMARK_MAIN();
