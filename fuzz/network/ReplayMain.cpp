// Without libFuzzer: runs each file named on the command line through the target, or, with none, a
// fixed run of random streams built from valid frames with damaged payloads.
#include "network/Packet.hpp"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) {
            std::ifstream file(argv[i], std::ios::binary);
            if (!file) {
                std::fprintf(stderr, "Cannot read %s\n", argv[i]);
                return 1;
            }
            const std::string input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        }
        return 0;
    }
    std::mt19937 random(1234);
    constexpr int runs = 2000;
    for (int run = 0; run < runs; ++run) {
        std::string stream;
        for (int frame = 0; frame < 8; ++frame) {
            // Valid framing with short random payloads reaches the handlers' readers, which is where
            // the interesting failures are; pure noise would rarely get past the CRC.
            LUM::Network::Packet packet;
            packet.setChannel(static_cast<std::uint8_t>(random() % 4));
            const std::size_t length = random() % 40;
            for (std::size_t i = 0; i < length; ++i)
                packet << static_cast<std::uint8_t>(random() % 5 == 0 ? random() % 4 : random());
            packet.computeCrc();
            packet.appendFrame(stream);
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
        if ((run + 1) % 500 == 0)
            std::printf("%d of %d streams\n", run + 1, runs);
    }
    return 0;
}
