#include "world/MapRandom.hpp"

namespace LUM {

MapRandom::MapRandom(std::uint32_t seed) {
    // Seeding fills the state with a minimal standard generator (16807 x mod 2^31 - 1, by Schrage's
    // method so nothing overflows) and then throws away ten rounds of the table.
    std::int32_t word = static_cast<std::int32_t>(seed == 0 ? 1 : seed);
    state[0] = static_cast<std::uint32_t>(word);
    for (std::size_t i = 1; i < state.size(); ++i) {
        const std::int32_t hi = word / 127773;
        const std::int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) {
            word += 2147483647;
        }
        state[i] = static_cast<std::uint32_t>(word);
    }
    for (std::size_t i = 0; i < state.size() * 10; ++i) {
        (void)next();
    }
}

int MapRandom::next() {
    state[front] += state[rear];
    const int result = static_cast<int>(state[front] >> 1);
    front = front + 1 == state.size() ? 0 : front + 1;
    rear = rear + 1 == state.size() ? 0 : rear + 1;
    return result;
}

} // namespace LUM
