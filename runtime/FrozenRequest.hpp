// Freeze state of one request name: whether it is frozen, its lock for thread-safe mode, and the
// operations that arrived while it was frozen, replayed in arrival order when it thaws.
#pragma once

#include "runtime/RequestEntry.hpp"
#include "runtime/Types.hpp"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

namespace Drovel {

class Component;

struct FrozenRequest {
    using Registration = std::pair<RequestId, RequestEntry>;

    bool frozen = false;
    std::mutex lock;
    // Thread-safe mode: the thread holding the lock, so that a misuse is reported instead of deadlocking.
    std::atomic<std::thread::id> holder;
    std::deque<std::tuple<Component*, NameId, std::int32_t>> priorityChanges;
    std::deque<Registration> localRegistrations;
    std::deque<Registration> localRemovals;
    std::deque<Registration> globalRegistrations;
    std::deque<Registration> globalRemovals;
};

} // namespace Drovel
