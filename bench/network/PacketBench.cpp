// The movement message end to end (built, framed, cut from a receive buffer, read back), and the
// CRC-32 every frame carries: ours beside libdeflate called directly, zlib, and a plain memcpy.
#include "network/Messages.hpp"
#include "network/Packet.hpp"

#include <benchmark/benchmark.h>
#include <cstring>
#include <libdeflate.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using namespace LUM::Network;

// Byte counts the checksum and memcpy benchmarks run at: the small one shows the fixed cost of a
// call, the large one (65536) the throughput.
constexpr std::size_t movementFrameSize = 33;
constexpr std::size_t largeBuffer = 64 * 1024;

// Fills the buffer with a repeatable pattern. The cast keeps the low eight bits: index 0 gives 7,
// index 1 gives 138, index 2 gives 269 - 256 = 13. As 131 is odd, all 256 values occur before the
// pattern repeats.
std::vector<unsigned char> sample(std::size_t size) {
    std::vector<unsigned char> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<unsigned char>(i * 131 + 7);
    return data;
}

void BM_MovementRoundTrip(benchmark::State& state) {
    Vesk::Math::Vector3 position(11520.0f, 11520.0f, 0.0f);
    const Vesk::Math::Vector3 speed(3.0f, -1.5f, 0.0f);
    std::string buffer;
    for (auto _ : state) {
        Packet out = Messages::playerMove(position, speed);
        // Comes before appendFrame() so that the frame written out carries the checksum.
        out.computeCrc();
        // Without this the new frame would land behind the old ones, and the extraction below,
        // which starts at the front, would keep reading the first.
        buffer.clear();
        out.appendFrame(buffer);

        Packet in;
        std::size_t frameSize = 0;
        if (Packet::extract(buffer, in, frameSize) != Packet::Extract::Ok)
            state.SkipWithError("frame did not extract");
        const Messages::Movement movement = Messages::readPlayerMove(in);
        benchmark::DoNotOptimize(movement);
        // Moves the position on, so successive messages carry different data.
        position.x += 1.0f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MovementRoundTrip);

// A receive buffer of many movement frames, as a busy relay delivers them, cut one by one.
void BM_MovementExtractFromBurst(benchmark::State& state) {
    // Built once outside the timed loop: 1000 frames back to back, with x running from 0 to 999.
    std::string burst;
    for (int i = 0; i < 1000; ++i) {
        Packet packet = Messages::playerMove({float(i), 0, 0}, {0, 0, 0});
        packet.computeCrc();
        packet.appendFrame(burst);
    }
    for (auto _ : state) {
        // A view over the burst: cutting frames only moves its start, so nothing is copied or
        // erased and the next iteration finds the burst whole.
        std::string_view rest = burst;
        Packet in;
        std::size_t frameSize = 0;
        // Any result other than Ok ends the loop, which is also how the end of the burst is
        // noticed.
        while (Packet::extract(rest, in, frameSize) == Packet::Extract::Ok) {
            benchmark::DoNotOptimize(Messages::readPlayerMove(in));
            rest.remove_prefix(frameSize);
        }
    }
    // Counts 1000 messages per iteration, so the rate is per message, as in the round trip.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_MovementExtractFromBurst);

// Taking the callable as a template parameter gives each checksum the same loop without a call
// through a function pointer.
template <class Crc> void crcBench(benchmark::State& state, Crc crc) {
    const auto data = sample(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc(data.data(), data.size()));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_CrcPacket(benchmark::State& state) {
    crcBench(state, [](const void* d, std::size_t n) { return Packet::crc32(d, n); });
}
void BM_CrcLibdeflate(benchmark::State& state) {
    crcBench(state, [](const void* d, std::size_t n) { return libdeflate_crc32(0, d, n); });
}
void BM_CrcZlib(benchmark::State& state) {
    // The starting value 0 begins a new checksum. zlib takes the length as uInt, which the sizes
    // used here fit.
    crcBench(state, [](const void* d, std::size_t n) {
        return crc32(0L, static_cast<const Bytef*>(d), static_cast<uInt>(n));
    });
}
void BM_Memcpy(benchmark::State& state) {
    const auto data = sample(static_cast<std::size_t>(state.range(0)));
    std::vector<unsigned char> target(data.size());
    for (auto _ : state) {
        std::memcpy(target.data(), data.data(), data.size());
        // Makes the compiler treat the copied bytes as used; otherwise it could drop a copy nobody
        // reads.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_CrcPacket)->Arg(movementFrameSize)->Arg(largeBuffer);
BENCHMARK(BM_CrcLibdeflate)->Arg(movementFrameSize)->Arg(largeBuffer);
BENCHMARK(BM_CrcZlib)->Arg(movementFrameSize)->Arg(largeBuffer);
BENCHMARK(BM_Memcpy)->Arg(movementFrameSize)->Arg(largeBuffer);

} // namespace

BENCHMARK_MAIN();
