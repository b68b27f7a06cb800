#include "runtime/HandlerList.hpp"

#include <algorithm>

namespace Drovel {

namespace {

// Lower bound by bisection over [first, last): the first entry whose priority is not lower.
HandlerList::Entries::iterator insertionPoint(HandlerList::Entries::iterator first,
                                              HandlerList::Entries::iterator last, std::int32_t priority) {
    return std::lower_bound(first, last, priority,
                            [](const RequestEntry& entry, std::int32_t p) { return entry.priority < p; });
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

void HandlerList::insert(RequestEntry entry) {
    Entries& list = edit();
    const auto at = insertionPoint(list.begin(), list.end(), entry.priority);
    list.insert(at, std::move(entry));
}

std::size_t HandlerList::removeAll(const Component* component) {
    if (empty())
        return 0;
    const auto isOf = [component](const RequestEntry& entry) {
        return entry.component == component;
    };
    if (std::none_of(entries->begin(), entries->end(), isOf))
        return 0;
    Entries& list = edit();
    return std::erase_if(list, isOf);
}

bool HandlerList::changePriority(const Component* component, std::int32_t priority) {
    if (empty())
        return false;
    const auto isOf = [component](const RequestEntry& entry) {
        return entry.component == component;
    };
    const auto found = std::find_if(entries->begin(), entries->end(), isOf);
    if (found == entries->end())
        return false;
    const auto index = found - entries->begin();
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
