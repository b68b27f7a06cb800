// The frame loop's own cost: one frame of the core component with nothing else
// registered (no world, no actors), so every figure is the loop's bookkeeping,
// its message deliveries and the window's buffer swap. Needs a display.

#include "app/GameClass.hpp"
#include "engine/Engine.hpp"
#include "runtime/EntitySystem.hpp"

#include <benchmark/benchmark.h>

namespace {

// The core hands the player a HUD; here there is neither player nor HUD.
struct NoHud final : Drovel::Component {
    NoHud() : Drovel::Component("LUM.Components.UI") {}
};

void FrameWithNothingRegistered(benchmark::State& state) {
    Drovel::EntitySystem entitySystem(false);
    Vesk::Engine engine(entitySystem, 255);
    // Port 1 on loopback refuses at once: the client gives up without a wait.
    char program[] = "bench_frame", option[] = "--server", address[] = "127.0.0.1:1";
    char* argv[] = {program, option, address, nullptr};
    engine.initialize(3, argv);
    entitySystem.registerComponent("LUM.Core",
                                   [&engine]() -> Drovel::Component* { return new LUM::GameClass(&engine); });
    entitySystem.registerComponent("LUM.Components.UI", []() -> Drovel::Component* { return new NoHud(); });
    auto* core = static_cast<LUM::GameClass*>(entitySystem.createComponent("LUM.Core"));
    entitySystem.addComponent(entitySystem.createEntity(), core);
    core->setFrameLimit(0); // the frame itself, not the limiter
    core->start("Bench");
    for (auto _ : state)
        benchmark::DoNotOptimize(core->frame());
    core->finish();
}
BENCHMARK(FrameWithNothingRegistered)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
