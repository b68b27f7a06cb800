// A reader-writer lock that lets a waiting writer in before new readers. The
// standard one, on this platform, lets readers that keep overlapping hold a
// writer off for as long as they keep coming, and relays overlap all the time:
// a join would wait behind them. A thread must not take the shared side twice.
#pragma once

#include <pthread.h>
#include <system_error>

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

    void lock() { pthread_rwlock_wrlock(&handle); }
    void unlock() { pthread_rwlock_unlock(&handle); }
    void lock_shared() { pthread_rwlock_rdlock(&handle); }
    void unlock_shared() { pthread_rwlock_unlock(&handle); }

private:
    pthread_rwlock_t handle;
};

} // namespace LUM::Server
