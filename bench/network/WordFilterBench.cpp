// The word filter on chat lines: an ordinary one, and the worst a frame can carry (65,535 bytes of one
// listed word repeated, every occurrence masked), which must not stall the game thread.
#include "engine/WordFilter.hpp"

#include <benchmark/benchmark.h>
#include <string>

namespace {

void filterBench(benchmark::State& state, const sf::String& line) {
    for (auto _ : state) {
        sf::String copy = line;
        LUM::filterWords(copy);
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FilterOrdinaryLine(benchmark::State& state) {
    filterBench(state, "well met, traveller: the road east of the desert is shit today");
}
BENCHMARK(BM_FilterOrdinaryLine);

void BM_FilterLongestLineAllMasked(benchmark::State& state) {
    std::basic_string<sf::Uint32> text;
    while (text.size() + 3 <= 65535)
        text += {'s', 'e', 'x'};
    filterBench(state, sf::String(text));
}
BENCHMARK(BM_FilterLongestLineAllMasked)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
