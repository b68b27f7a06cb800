// Costs that every frame pays: a profiling block (named or by id) and the CRC-32 of a packet.
#include "engine/CRC32.hpp"
#include "engine/Profiling.hpp"

#include <benchmark/benchmark.h>
#include <string>

namespace {

void ProfilingBlockByName(benchmark::State& state) {
    for (auto _ : state) {
        // The block ends with the loop body, so each iteration pays for its construction and its
        // destruction, with the name handed over anew.
        Vesk::Profiling::Block block("Chunk::draw()");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ProfilingBlockByName);

void ProfilingBlockById(benchmark::State& state) {
    // Fetched once ahead of the loop, so the timed part holds only the block itself. The name is
    // the same as in the benchmark above, which keeps the two results comparable.
    const auto id = Vesk::Profiling::getId("Chunk::draw()");
    for (auto _ : state) {
        Vesk::Profiling::Block block(id);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ProfilingBlockById);

void Crc32(benchmark::State& state, std::uint32_t polynomial) {
    Vesk::FastMath::CRC32 crc;
    // Set before the loop, so any work the polynomial needs stays out of the timing.
    crc.setPolynomial(polynomial);
    const std::string bytes(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(crc.calculateCRC(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK_CAPTURE(Crc32, standard, 0xEDB88320u)->Arg(64)->Arg(4096);
BENCHMARK_CAPTURE(Crc32, table, 0x82F63B78u)->Arg(64)->Arg(4096);

} // namespace

BENCHMARK_MAIN();
