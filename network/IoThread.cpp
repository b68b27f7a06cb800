/*
 * Moves the loop between running, failed and stopped under one lock; start clears an old failure,
 * and fail leaves the queued packets in place.
 */
#include "network/IoThread.hpp"

namespace LUM::Network {

bool IoThread::start() {
    std::lock_guard lock(mutex);
    if (running)
        return false;
    running = true;
    failed = false;
    return true;
}

void IoThread::fail() {
    std::lock_guard lock(mutex);
    running = false;
    failed = true;
}

void IoThread::stopAndForget() {
    std::lock_guard lock(mutex);
    running = false;
    failed = false;
    queue.clear();
}

} // namespace LUM::Network
