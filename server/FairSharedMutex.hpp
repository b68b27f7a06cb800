// A reader-writer lock that lets a waiting writer in before new readers. The
// standard one, on this platform, lets readers that keep overlapping hold a
// writer off for as long as they keep coming, and relays overlap all the time:
// a join would wait behind them. A thread must not take the shared side twice.
#pragma once

#include <atomic>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace LUM::Server {

class FairSharedMutex final {
public:
    FairSharedMutex() {
        pthread_rwlockattr_t attributes;
        pthread_rwlockattr_init(&attributes);
        pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        const int error = pthread_rwlock_init(&handle, &attributes);
        pthread_rwlockattr_destroy(&attributes);
        if (error != 0)
            throw std::system_error(error, std::generic_category(), "pthread_rwlock_init");
    }
    ~FairSharedMutex() { pthread_rwlock_destroy(&handle); }
    FairSharedMutex(const FairSharedMutex&) = delete;
    FairSharedMutex& operator=(const FairSharedMutex&) = delete;

#ifdef NDEBUG
    void lock() {
        pthread_rwlock_wrlock(&handle);
    }
    void unlock() {
        pthread_rwlock_unlock(&handle);
    }
    void lock_shared() {
        pthread_rwlock_rdlock(&handle);
    }
    void unlock_shared() {
        pthread_rwlock_unlock(&handle);
    }
#else
    // Debug builds know who holds the lock, so that a function that needs it can assert so.
    void lock() {
        pthread_rwlock_wrlock(&handle);
        writer.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void unlock() {
        if (writer.load(std::memory_order_relaxed) == std::this_thread::get_id())
            writer.store(std::thread::id(), std::memory_order_relaxed);
        else
            readers() = nullptr;
        pthread_rwlock_unlock(&handle);
    }
    void lock_shared() {
        pthread_rwlock_rdlock(&handle);
        readers() = this;
    }
    void unlock_shared() {
        readers() = nullptr;
        pthread_rwlock_unlock(&handle);
    }
#endif
    // Whether this thread holds the lock alone; whether it holds it at all.
    // Always true in release builds, where nothing is tracked.
    [[nodiscard]] bool heldAlone() const {
#ifdef NDEBUG
        return true;
#else
        return writer.load(std::memory_order_relaxed) == std::this_thread::get_id();
#endif
    }
    [[nodiscard]] bool held() const {
#ifdef NDEBUG
        return true;
#else
        return heldAlone() || readers() == this;
#endif
    }

private:
    pthread_rwlock_t handle;
#ifndef NDEBUG
    // The lock this thread holds shared; a thread takes the shared side of one lock at a time.
    static const FairSharedMutex*& readers() {
        thread_local const FairSharedMutex* held = nullptr;
        return held;
    }
    std::atomic<std::thread::id> writer{};
#endif
};

} // namespace LUM::Server
