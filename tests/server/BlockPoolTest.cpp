#include "server/BlockPool.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace LUM::Server;

namespace {

struct alignas(64) Wide final {
    std::uint64_t words[40]{};
};

// A block given back is the next one taken; beyond the spares, and for
// other sizes, the system serves as before.
TEST(BlockPool, ReusesWhatWasGivenBackUpToItsSpares) {
    BlockPool pool(2);
    void* first = pool.take(320);
    void* second = pool.take(320);
    void* third = pool.take(320);
    for (void* block : {first, second, third})
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
    pool.give(first, 320);
    pool.give(second, 320);
    pool.give(third, 320); // past the spares: freed
    void* again = pool.take(320);
    void* andAgain = pool.take(320);
    EXPECT_EQ(again, second);
    EXPECT_EQ(andAgain, first);
    pool.give(again, 320);
    void* other = pool.take(100); // not the pool's size: never a spare
    EXPECT_NE(other, again);
    pool.give(andAgain, 320);
    pool.give(other, 100);
}

// Objects made through the pool keep it alive after its owner let it go.
TEST(BlockPool, OutlivesItsOwnerWhileAnObjectRemains) {
    auto pool = std::make_shared<BlockPool>(4);
    std::weak_ptr<BlockPool> watch = pool;
    auto kept = std::allocate_shared<Wide>(PoolAllocator<Wide>(pool));
    const Wide* where = kept.get();
    kept.reset();
    auto again = std::allocate_shared<Wide>(PoolAllocator<Wide>(pool));
    EXPECT_EQ(again.get(), where) << "the block of a freed object was not reused";
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(again.get()) % alignof(Wide), 0u);
    pool.reset();
    EXPECT_FALSE(watch.expired());
    again.reset();
    EXPECT_TRUE(watch.expired());
}

} // namespace
