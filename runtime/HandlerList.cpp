#include "runtime/HandlerList.hpp"

#include <algorithm>

namespace Drovel {

namespace {

// Moves slot `from` to just before slot `to` (to <= from) or to slot `to - 1` (to > from), in all arrays.
template <class... Arrays> void moveSlot(std::size_t from, std::size_t to, Arrays&... arrays) {
    if (to <= from)
        (std::rotate(arrays.begin() + to, arrays.begin() + from, arrays.begin() + from + 1), ...);
    else
        (std::rotate(arrays.begin() + from, arrays.begin() + from + 1, arrays.begin() + to), ...);
}

} // namespace

HandlerList::Entries& HandlerList::edit() {
    if (!entries)
        entries = std::make_shared<Entries>();
    else if (entries.use_count() > 1)
        // A delivery still walks the current arrays: leave them to it and edit a copy.
        entries = std::make_shared<Entries>(*entries);
    return *entries;
}

std::size_t HandlerList::find(const Component* component) const {
    const auto placement = placements.find(component);
    if (!entries || placement == placements.end())
        return size();
    const auto& components = entries->components;
    std::size_t first = 0;
    std::size_t last = components.size();
    if (placement->second.count == 1) {
        // Its only entry sits among those of its priority.
        const auto& priorities = entries->priorities;
        const auto range = std::equal_range(priorities.begin(), priorities.end(), placement->second.priority);
        first = static_cast<std::size_t>(range.first - priorities.begin());
        last = static_cast<std::size_t>(range.second - priorities.begin());
    }
    for (std::size_t i = first; i < last; ++i)
        if (components[i] == component)
            return i;
    return size();
}

void HandlerList::insert(RequestEntry entry) {
    Placement& placement = placements[entry.component];
    placement.priority = entry.priority;
    ++placement.count;
    Entries& list = edit();
    // Lower bound by bisection on the priority.
    const auto at = static_cast<std::size_t>(
        std::lower_bound(list.priorities.begin(), list.priorities.end(), entry.priority) -
        list.priorities.begin());
    list.handlers.insert(list.handlers.begin() + at, std::move(entry.handler));
    list.components.insert(list.components.begin() + at, entry.component);
    list.priorities.insert(list.priorities.begin() + at, entry.priority);
}

std::size_t HandlerList::removeAll(const Component* component) {
    const std::size_t index = find(component);
    if (index == size())
        return 0;
    placements.erase(component);
    Entries& list = edit();
    std::size_t removed = 0;
    std::size_t kept = index;
    for (std::size_t i = index; i < list.size(); ++i) {
        if (list.components[i] == component) {
            ++removed;
            continue;
        }
        if (kept != i) {
            list.handlers[kept] = std::move(list.handlers[i]);
            list.components[kept] = list.components[i];
            list.priorities[kept] = list.priorities[i];
        }
        ++kept;
    }
    list.handlers.resize(kept);
    list.components.resize(kept);
    list.priorities.resize(kept);
    return removed;
}

bool HandlerList::changePriority(const Component* component, std::int32_t priority) {
    const std::size_t index = find(component);
    if (index == size())
        return false;
    Placement& placement = placements[component];
    if (placement.count == 1)
        placement.priority = priority;
    Entries& list = edit();
    auto& priorities = list.priorities;
    // Its new place in the list without it: among the entries before it, or else among those after.
    // Only the entries in between move, not the whole list: every actor reprioritises its draw entry
    // each update, mostly by a step or two.
    const auto current = priorities.begin() + static_cast<std::ptrdiff_t>(index);
    std::size_t to = static_cast<std::size_t>(std::lower_bound(priorities.begin(), current, priority) -
                                              priorities.begin());
    if (to == index)
        to = static_cast<std::size_t>(std::lower_bound(current + 1, priorities.end(), priority) -
                                      priorities.begin());
    list.priorities[index] = priority;
    moveSlot(index, to, list.handlers, list.components, list.priorities);
    return true;
}

} // namespace Drovel
