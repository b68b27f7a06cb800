// Cost of one global message per handler, beside the floor of calling the same handlers straight from a
// vector of std::function, and the cost of the per-update reordering of a large draw list.
#include "runtime/Component.hpp"
#include "runtime/EntitySystem.hpp"

#include <benchmark/benchmark.h>
#include <functional>
#include <vector>

namespace {

class Counter final : public Drovel::Component {
public:
    Counter() : Drovel::Component("Bench.Counter") {}
    void onAttached() override {
        requestMessage("Bench.Tick", [this](Drovel::Message&) { ++ticks; });
    }
    std::uint64_t ticks = 0;
};

void perHandler(benchmark::State& state, std::int64_t handlers) {
    state.SetItemsProcessed(state.iterations() * handlers);
    state.counters["per_handler"] =
        benchmark::Counter(static_cast<double>(handlers),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same components for both sides, so that the handlers' own work touches the same memory.
std::vector<Counter*> populate(Drovel::EntitySystem& system, std::int64_t handlers) {
    std::vector<Counter*> counters;
    for (std::int64_t i = 0; i < handlers; ++i)
        counters.push_back(new Counter());
    for (Counter* counter : counters)
        system.addComponent(system.createEntity(), counter);
    return counters;
}

void BM_GlobalDelivery(benchmark::State& state) {
    const auto handlers = state.range(0);
    Drovel::EntitySystem system(false);
    populate(system, handlers);
    const Drovel::NameId tick = system.getId(Drovel::RequestType::MessageName, "Bench.Tick");
    for (auto _ : state) {
        Drovel::Message message(Drovel::MessageType::Plain, nullptr, 1.0f / 33.0f);
        system.sendGlobalMessage(tick, message);
        benchmark::DoNotOptimize(message);
    }
    perHandler(state, handlers);
}

void BM_FunctionLoopFloor(benchmark::State& state) {
    const auto handlers = state.range(0);
    Drovel::EntitySystem system(false);
    std::vector<std::function<void(Drovel::Message&)>> functions;
    const std::vector<Counter*> counters = populate(system, handlers);
    // In delivery order: equal priorities run newest first.
    for (auto counter = counters.rbegin(); counter != counters.rend(); ++counter)
        functions.emplace_back([c = *counter](Drovel::Message&) { ++c->ticks; });
    for (auto _ : state) {
        Drovel::Message message(Drovel::MessageType::Plain, nullptr, 1.0f / 33.0f);
        for (const auto& function : functions) {
            function(message);
            if (message.handled)
                break;
        }
        benchmark::DoNotOptimize(message);
    }
    perHandler(state, handlers);
}

// Every actor moves its draw entry to its new y once per update.
class Drawn final : public Drovel::Component {
public:
    Drawn() : Drovel::Component("Bench.Drawn") {}
    void onAttached() override {
        draw = getMessageId("Bench.Draw");
        requestMessage("Bench.Draw", [this](Drovel::Message&) { ++frames; });
    }
    Drovel::NameId draw = 0;
    std::uint64_t frames = 0;
};

void BM_ReprioritiseEveryDrawEntry(benchmark::State& state) {
    const auto handlers = state.range(0);
    Drovel::EntitySystem system(false);
    std::vector<Drawn*> drawn;
    for (std::int64_t i = 0; i < handlers; ++i) {
        drawn.push_back(new Drawn());
        system.addComponent(system.createEntity(), drawn.back());
    }
    // Spread along y first, as the world is after its first update.
    for (std::size_t i = 0; i < drawn.size(); ++i)
        drawn[i]->changeRequestPriority(drawn[i]->draw, static_cast<std::int32_t>(i * 90));
    std::int32_t step = 0;
    for (auto _ : state) {
        ++step;
        // Most actors stand still or move a little, as in a real frame.
        for (std::size_t i = 0; i < drawn.size(); ++i)
            drawn[i]->changeRequestPriority(drawn[i]->draw,
                                            static_cast<std::int32_t>(i * 90 + (step + i) % 3));
    }
    perHandler(state, handlers);
}

} // namespace

BENCHMARK(BM_GlobalDelivery)->Arg(1)->Arg(100)->Arg(5000);
BENCHMARK(BM_FunctionLoopFloor)->Arg(1)->Arg(100)->Arg(5000);
BENCHMARK(BM_ReprioritiseEveryDrawEntry)->Arg(100)->Arg(1000)->Arg(5000);

BENCHMARK_MAIN();
