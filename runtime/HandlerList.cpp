#include "runtime/HandlerList.hpp"

#include <algorithm>

namespace Drovel {

namespace {

struct ByPriority {
    bool operator()(const RequestEntry& entry, std::int32_t priority) const {
        return entry.priority < priority;
    }
    bool operator()(std::int32_t priority, const RequestEntry& entry) const {
        return priority < entry.priority;
    }
};

// Lower bound by bisection over [first, last): the first entry whose priority is not lower.
HandlerList::Entries::iterator insertionPoint(HandlerList::Entries::iterator first,
                                              HandlerList::Entries::iterator last, std::int32_t priority) {
    return std::lower_bound(first, last, priority, ByPriority{});
}

} // namespace

HandlerList::Entries& HandlerList::edit() {
    if (!entries)
        entries = std::make_shared<Entries>();
    else if (entries.use_count() > 1)
        // A delivery still walks the current vector: give it to the delivery and edit a copy.
        entries = std::make_shared<Entries>(*entries);
    return *entries;
}

std::pair<HandlerList::Entries::const_iterator, HandlerList::Entries::const_iterator>
HandlerList::searchRange(const Component* component) const {
    const auto placement = placements.find(component);
    if (placement == placements.end())
        return {entries->cend(), entries->cend()};
    if (placement->second.count != 1)
        return {entries->cbegin(), entries->cend()};
    const std::int32_t priority = placement->second.priority;
    return std::equal_range(entries->cbegin(), entries->cend(), priority, ByPriority{});
}

void HandlerList::insert(RequestEntry entry) {
    Placement& placement = placements[entry.component];
    placement.priority = entry.priority;
    ++placement.count;
    Entries& list = edit();
    const auto at = insertionPoint(list.begin(), list.end(), entry.priority);
    list.insert(at, std::move(entry));
}

std::size_t HandlerList::removeAll(const Component* component) {
    if (empty() || !placements.contains(component))
        return 0;
    const auto [first, last] = searchRange(component);
    const auto found = std::find_if(
        first, last, [component](const RequestEntry& entry) { return entry.component == component; });
    if (found == last)
        return 0;
    const auto index = found - entries->cbegin();
    const std::uint32_t count = placements[component].count;
    placements.erase(component);
    Entries& list = edit();
    if (count == 1) {
        list.erase(list.begin() + index);
        return 1;
    }
    return std::erase_if(list,
                         [component](const RequestEntry& entry) { return entry.component == component; });
}

bool HandlerList::changePriority(const Component* component, std::int32_t priority) {
    if (empty())
        return false;
    const auto [first, last] = searchRange(component);
    const auto found = std::find_if(
        first, last, [component](const RequestEntry& entry) { return entry.component == component; });
    if (found == last)
        return false;
    const auto index = found - entries->cbegin();
    Placement& placement = placements[component];
    if (placement.count == 1)
        placement.priority = priority;
    Entries& list = edit();
    const auto current = list.begin() + index;
    // Rotating moves only the entries between the old and the new place, not the whole list: every
    // actor reprioritises its draw entry each update.
    const auto before = insertionPoint(list.begin(), current, priority);
    if (before != current) {
        current->priority = priority;
        std::rotate(before, current, current + 1);
        return true;
    }
    const auto after = insertionPoint(current + 1, list.end(), priority);
    current->priority = priority;
    std::rotate(current, current + 1, after);
    return true;
}

} // namespace Drovel
