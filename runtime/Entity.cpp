/*
 * Looks up an entity's component groups by name with a linear scan, appending an empty group when
 * list finds none.
 */
#include "runtime/Entity.hpp"

#include <algorithm>

namespace Drovel {

Entity::ComponentList* Entity::find(const std::string& name) {
    const auto found = std::find_if(components.begin(), components.end(),
                                    [&name](const auto& group) { return group.first == name; });
    return found == components.end() ? nullptr : &found->second;
}

const Entity::ComponentList* Entity::find(const std::string& name) const {
    return const_cast<Entity*>(this)->find(name);
}

Entity::ComponentList& Entity::list(const std::string& name) {
    if (ComponentList* existing = find(name))
        return *existing;
    // Appending may move the existing groups, so a list pointer or reference obtained earlier must
    // not be used afterwards.
    return components.emplace_back(name, ComponentList{}).second;
}

} // namespace Drovel
