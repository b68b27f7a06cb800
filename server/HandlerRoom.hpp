// Room for one handler posted to another thread's loop, kept by whatever is
// posted over and over with at most one post under way: a parcel, a worker's
// flush. asio takes the memory for each posted operation from the handler's
// allocator, and by default that is malloc on the posting thread and free on
// the running one. At every hand-out, for hours, that mix of threads and
// lifetimes scatters small blocks over the heap, which then never shrinks.
// With a room the post allocates nothing. A handler too large for the room,
// or a second post while the first still holds it, falls back to the heap.
#pragma once

#include <asio/bind_allocator.hpp>
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace LUM::Server {

class HandlerRoom final {
public:
    static constexpr std::size_t size = 256;

    // Room for `bytes`, or null when it is taken or too small.
    void* take(std::size_t bytes) {
        if (bytes > size || taken.exchange(true, std::memory_order_acquire))
            return nullptr;
        return storage;
    }
    // True when `memory` was this room's, which is free again.
    bool give(void* memory) {
        if (memory != storage)
            return false;
        taken.store(false, std::memory_order_release);
        return true;
    }

private:
    alignas(std::max_align_t) std::byte storage[size];
    std::atomic<bool> taken{false};
};

// Not final: asio derives from the allocators it is handed.
template <typename T> class RoomAllocator {
public:
    using value_type = T;

    explicit RoomAllocator(HandlerRoom& into) : room(&into) {}
    template <typename U> RoomAllocator(const RoomAllocator<U>& other) : room(other.room) {}

    T* allocate(std::size_t count) {
        if (void* memory = room->take(sizeof(T) * count))
            return static_cast<T*>(memory);
        return std::allocator<T>().allocate(count);
    }
    void deallocate(T* memory, std::size_t count) {
        if (!room->give(memory))
            std::allocator<T>().deallocate(memory, count);
    }
    template <typename U> bool operator==(const RoomAllocator<U>& other) const { return room == other.room; }

private:
    template <typename U> friend class RoomAllocator;
    HandlerRoom* room;
};

// `handler`, taking the memory asio needs to post it from `room`.
template <typename Handler> auto inRoom(HandlerRoom& room, Handler&& handler) {
    return asio::bind_allocator(RoomAllocator<char>(room), std::forward<Handler>(handler));
}

} // namespace LUM::Server
