#include "engine/Math.hpp"

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace Vesk::Math {

int randomint(int a, int b) {
    if (a > b)
        std::swap(a, b);
    // Widened so that a span as large as the whole int range neither overflows nor divides by zero.
    const std::int64_t span = static_cast<std::int64_t>(b) - a + 1;
    return static_cast<int>(a + static_cast<std::int64_t>(std::rand()) % span);
}

} // namespace Vesk::Math
