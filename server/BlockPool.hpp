// Blocks of one size, kept for reuse: what a connection is made of, taken at
// every join and given back at every quit. Made and freed on different
// threads among blocks that live for milliseconds, each new one would land
// wherever the allocator found room, and as players come and go the heap
// grows around the holes. Reused blocks keep the same few pages. The pool
// holds at most `spare` free blocks; more go back to the system. Blocks are
// pages of their own, outside the heap: in the heap, each would lie between
// the small blocks that the network library keeps for every socket it ever
// had open, and a crowd that left would leave each of those pinning a page.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <vector>

namespace LUM::Server {

class BlockPool final {
public:
    // The spares' list is made once, so giving a block back never allocates.
    explicit BlockPool(std::size_t spare) : spare(spare) { kept.reserve(spare); }
    ~BlockPool() {
        for (void* block : kept)
            release(block, size);
    }
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // Blocks are aligned for anything a connection holds, cache-line
    // alignment included.
    static constexpr std::align_val_t alignment{64};

    void* take(std::size_t bytes) {
        {
            std::lock_guard lock(mutex);
            if (size == 0)
                size = bytes;
            if (bytes == size && !kept.empty()) {
                void* block = kept.back();
                kept.pop_back();
                return block;
            }
        }
        void* block =
            ::mmap(nullptr, pages(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        return block;
    }
    void give(void* block, std::size_t bytes) {
        {
            std::lock_guard lock(mutex);
            if (bytes == size && kept.size() < spare) {
                kept.push_back(block);
                return;
            }
        }
        release(block, bytes);
    }

private:
    static std::size_t pages(std::size_t bytes) {
        constexpr std::size_t page = 4096;
        return (bytes + page - 1) / page * page;
    }
    static void release(void* block, std::size_t bytes) { ::munmap(block, pages(bytes)); }

    std::mutex mutex;
    std::size_t spare;
    std::size_t size = 0;
    std::vector<void*> kept;
};

// For std::allocate_shared: the pool lives as long as the last object made from it.
template <typename T> class PoolAllocator {
public:
    using value_type = T;
    explicit PoolAllocator(std::shared_ptr<BlockPool> pool) : pool(std::move(pool)) {}
    template <typename U> PoolAllocator(const PoolAllocator<U>& other) : pool(other.pool) {}
    static_assert(alignof(T) <= static_cast<std::size_t>(BlockPool::alignment));
    T* allocate(std::size_t count) { return static_cast<T*>(pool->take(sizeof(T) * count)); }
    void deallocate(T* block, std::size_t count) { pool->give(block, sizeof(T) * count); }
    template <typename U> bool operator==(const PoolAllocator<U>& other) const { return pool == other.pool; }

private:
    template <typename U> friend class PoolAllocator;
    std::shared_ptr<BlockPool> pool;
};

} // namespace LUM::Server
