// The entity system's record of one live entity: its attached components and its local requests.
#pragma once

#include "runtime/HandlerList.hpp"
#include "runtime/Types.hpp"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Drovel {

class Component;

struct Entity {
    using ComponentList = std::vector<Component*>;

    // The list under a name, or null when the entity never had a component of that name.
    [[nodiscard]] ComponentList* find(const std::string& name);
    [[nodiscard]] const ComponentList* find(const std::string& name) const;
    // The list under a name, made empty on first use; an entry once made stays.
    ComponentList& list(const std::string& name);

    EntityId id = 0;
    bool finalized = false;
    // Grouped by component name, groups in order of their first attachment, each in attachment order.
    std::vector<std::pair<std::string, ComponentList>> components;
    std::unordered_map<NameId, HandlerList> localRequests;
};

} // namespace Drovel
