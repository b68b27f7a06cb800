// Without libFuzzer: runs each file named on the command line through the target, or, with none, a
// fixed run of random inputs.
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
        // Small byte values are common in the protocol (kinds, classes, lengths), so they are favoured.
        std::string input(random() % 512, '\0');
        for (char& c : input)
            c = static_cast<char>(random() % 3 == 0 ? random() % 4 : random());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        if ((run + 1) % 500 == 0)
            std::printf("%d of %d inputs\n", run + 1, runs);
    }
    return 0;
}
