// A priority-ordered list of request entries whose deliveries see the list as it was when they began.
//
// A delivery takes a snapshot (a shared reference, no copy). Editing a list that a delivery still holds
// copies it first, so the delivery keeps its old view; when nobody is delivering, edits work in place.
// This keeps the per-frame draw delivery to thousands of handlers free of any copy.
#pragma once

#include "runtime/RequestEntry.hpp"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Drovel {

class Component;

class HandlerList final {
public:
    // Parallel arrays, one slot per entry: a delivery walks the handlers alone, as densely as a plain
    // vector of std::function, and looks at the requester only when it answers.
    struct Entries {
        std::vector<RequestHandler> handlers;
        std::vector<Component*> components;
        std::vector<std::int32_t> priorities;

        [[nodiscard]] std::size_t size() const { return handlers.size(); }
        [[nodiscard]] bool empty() const { return handlers.empty(); }
    };
    using Snapshot = std::shared_ptr<const Entries>;

    // Null when the list has never held an entry.
    [[nodiscard]] Snapshot snapshot() const { return entries; }
    [[nodiscard]] bool empty() const { return !entries || entries->empty(); }
    [[nodiscard]] std::size_t size() const { return entries ? entries->size() : 0; }

    // Before the first entry whose priority is not lower, so equal priorities run newest first.
    void insert(RequestEntry entry);
    // Removes every entry of the component; returns how many went.
    std::size_t removeAll(const Component* component);
    // Moves the component's first entry to its place for the new priority; false when it has none.
    bool changePriority(const Component* component, std::int32_t priority);

private:
    // The index of the component's first entry, or the size when it has none.
    [[nodiscard]] std::size_t find(const Component* component) const;
    Entries& edit();

    std::shared_ptr<Entries> entries;

    struct Placement {
        std::int32_t priority = 0;
        std::uint32_t count = 0;
    };
    // Per component, how many entries it has and, while it has one, that entry's priority. Lets a
    // priority change find its entry by bisection instead of a scan of thousands of draw entries.
    std::unordered_map<const Component*, Placement> placements;
};

} // namespace Drovel
