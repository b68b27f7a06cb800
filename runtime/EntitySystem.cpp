// Entities, components, factories and templates. Requests, deliveries and freezing are in
// EntitySystemRequests.cpp.
#include "runtime/EntitySystem.hpp"

#include "runtime/DeliveryScope.hpp"

#include <algorithm>
#include <stdexcept>

namespace Drovel {

namespace {

template <class T> bool contains(const std::vector<T>& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

EntitySystem::EntitySystem(bool threadSafe) : threadSafe(threadSafe) {
    // Slot 0 stands for "none" in both tables.
    entities.emplace_back();
    globalRequests.emplace_back();
}

EntitySystem::~EntitySystem() {
    // Nothing can thaw a request any more: do the deferred work now, so that nothing is left undeleted.
    for (auto& [name, request] : frozen) {
        if (request->frozen && threadSafe && request->holder.load() == std::this_thread::get_id())
            request->lock.unlock();
        request->frozen = false;
    }
    frozenDepth = 0;
    deferredWork = false;
    const auto components = std::move(pendingComponentDestructions);
    pendingComponentDestructions.clear();
    pendingEntityDestructions.clear();
    for (Component* component : components)
        destroyComponent(component);
    for (EntityId entity = 1; entity < entities.size(); ++entity)
        if (entities[entity])
            destroyEntity(entity);
    finishDeliveries();
}

void EntitySystem::registerComponent(const std::string& name, ComponentFactory factory) {
    if (factories.contains(name))
        throw std::runtime_error("Registered components must have unique names");
    factories.emplace(name, std::move(factory));
}

void EntitySystem::registerTemplate(const std::string& name, const std::vector<std::string>& components) {
    templates[name] = components;
}

Component* EntitySystem::createComponent(const std::string& name) {
    const auto factory = factories.find(name);
    if (factory == factories.end() || !factory->second)
        throw std::runtime_error("Can't create a non-existant component");
    Component* component = factory->second();
    if (!component)
        throw std::runtime_error("The factory function for " + name + " returned no component");
    if (component->name != name) {
        const std::string produced = component->name;
        // Nobody else will ever see it, so it would leak.
        delete component;
        throw std::runtime_error("The factory function for " + name + " creates components of type " +
                                 produced);
    }
    component->entitySystem = this;
    component->id = nextComponentId++;
    return component;
}

EntityId EntitySystem::createEntity() {
    const EntityId id = nextEntityId++;
    auto entity = std::make_unique<Entity>();
    entity->id = id;
    entities.push_back(std::move(entity));
    ++entityCount;
    return id;
}

EntityId EntitySystem::instantiateTemplate(const std::string& name) {
    const auto found = templates.find(name);
    if (found == templates.end())
        throw std::runtime_error("Can't instantiate a template that doesn't exist");
    // A copy: an attach hook may register templates.
    const std::vector<std::string> components = found->second;
    const EntityId entity = createEntity();
    for (const std::string& component : components) {
        // A handler of an earlier component's notice may have destroyed the entity: it did not survive,
        // and the rest of the template is not made at all (it would have no owner but this loop).
        if (!liveEntity(entity))
            return 0;
        addComponent(entity, createComponent(component));
    }
    if (!liveEntity(entity))
        return 0;
    return finalizeEntity(entity) ? entity : 0;
}

bool EntitySystem::finalizeEntity(EntityId id) {
    Entity* entity = liveEntity(id);
    if (!entity)
        throw std::runtime_error("Can't finalize a non-existant entity");
    entity->finalized = true;
    const auto required = requiredComponents.find(id);
    if (required == requiredComponents.end())
        return true;
    for (const std::string& name : required->second) {
        if (!entity->find(name)) {
            destroyEntity(id);
            return false;
        }
    }
    return true;
}

void EntitySystem::destroyEntity(EntityId id) {
    if (!liveEntity(id))
        throw std::runtime_error("Can't destroy a non-existant entity");
    if (frozenDepth > 0) {
        if (!contains(pendingEntityDestructions, id))
            pendingEntityDestructions.push_back(id);
        deferredWork = true;
        return;
    }
    // Handlers of the removal notices may destroy, detach or add components of this very entity, or
    // destroy it: hold every deletion until the end and look at the entity afresh after each step.
    DeliveryScope scope(*this);
    for (;;) {
        Entity* entity = liveEntity(id);
        if (!entity)
            return;
        Component* next = nullptr;
        for (auto& group : entity->components) {
            const auto found =
                std::find_if(group.second.begin(), group.second.end(),
                             [id](const Component* c) { return c->owner == id && !c->destroyed; });
            if (found != group.second.end()) {
                next = *found;
                break;
            }
        }
        if (!next)
            break;
        destroyComponent(next);
    }
    entities[id].reset();
    requiredComponents.erase(id);
    --entityCount;
}

void EntitySystem::addComponent(EntityId id, Component* component) {
    if (!component)
        throw std::runtime_error("Can't add a null component to an entity");
    if (component->owner != 0)
        throw std::runtime_error("Can't add a component to several entities");
    Entity* entity = liveEntity(id);
    if (!entity)
        throw std::runtime_error("Can't add a component to a non-existant entity");
    if (!component->entitySystem) {
        // Constructed directly rather than by createComponent: give it the identity requests need.
        component->entitySystem = this;
        component->id = nextComponentId++;
    }
    component->owner = id;
    entity->list(component->name).push_back(component);
    // The attach hook and the notice's handlers may destroy this component or its entity: hold the
    // deletion until both are over, as a delivery does, since both read the component afterwards.
    DeliveryScope scope(*this);
    component->onAttached();
    // Destroyed by its own hook: it is on its way out and has been announced as removed, so nobody may
    // hear of it as added and keep a pointer to it.
    if (component->destroyed)
        return;
    const NameId name = findId(RequestType::ComponentName, component->name);
    if (name != 0)
        notify(id, component, MessageType::ComponentAdded, name);
}

void EntitySystem::addComponent(EntityId entity, const std::string& name) {
    Component* component = createComponent(name);
    try {
        addComponent(entity, component);
    } catch (...) {
        // Refused before it was attached, it has no owner but this call; once attached, the entity owns it.
        if (component->owner == 0)
            delete component;
        throw;
    }
}

void EntitySystem::removeComponent(EntityId id, Component* component) {
    Entity* entity = liveEntity(id);
    if (!entity)
        throw std::runtime_error("Can't remove a component from a non-existant entity");
    Entity::ComponentList* list = component ? entity->find(component->name) : nullptr;
    const auto found =
        list ? std::find(list->begin(), list->end(), component) : Entity::ComponentList::iterator{};
    if (!list || found == list->end())
        throw std::runtime_error("Can't remove a component from an entity that doesn't contain it");
    removeGlobalEntries(component);
    list->erase(found);
    removeLocalEntries(*entity, component);
    component->owner = 0;
    const NameId name = findId(RequestType::ComponentName, component->name);
    if (name != 0)
        notify(id, component, MessageType::ComponentRemoved, name);
}

void EntitySystem::destroyComponent(Component* component) {
    if (!component)
        return;
    // Already on its way out: a second destruction would delete it twice.
    if (contains(pendingDeletions, component) || contains(pendingComponentDestructions, component))
        return;
    if (deliveryDepth > 0)
        ++destructionsDuringDelivery;
    if (!isValidComponent(component)) {
        component->destroyed = true;
        // Only a component that was detached can still have entries; none may outlive it.
        removeGlobalEntries(component);
        purgeQueued(component);
        release(component);
        return;
    }
    component->destroyed = true;
    if (frozenDepth > 0) {
        pendingComponentDestructions.push_back(component);
        deferredWork = true;
        return;
    }
    removeGlobalEntries(component);
    Entity& entity = *liveEntity(component->owner);
    if (Entity::ComponentList* list = entity.find(component->name))
        std::erase(*list, component);
    removeLocalEntries(entity, component);
    const NameId name = findId(RequestType::ComponentName, component->name);
    {
        // The notice's handlers get it as sender, so it must live until they are done.
        DeliveryScope scope(*this);
        if (name != 0)
            notify(component->owner, component, MessageType::ComponentRemoved, name);
        purgeQueued(component);
        release(component);
    }
}

std::vector<Component*> EntitySystem::getEntityComponents(EntityId id, const std::string& name) const {
    const Entity* entity = liveEntity(id);
    if (!entity)
        throw std::runtime_error("Can't check for components on a non-existant entity");
    if (!name.empty()) {
        const Entity::ComponentList* list = entity->find(name);
        return list ? *list : std::vector<Component*>{};
    }
    std::vector<Component*> all;
    for (const auto& group : entity->components)
        all.insert(all.end(), group.second.begin(), group.second.end());
    return all;
}

bool EntitySystem::isValid(EntityId entity) const {
    return liveEntity(entity) != nullptr;
}

bool EntitySystem::isValidComponent(const Component* component) const {
    return component && component->owner != 0 && component->id != 0 && component->entitySystem &&
           !component->name.empty() && isValid(component->owner);
}

NameId EntitySystem::findId(RequestType type, const std::string& name) const {
    const auto& table = nameIds[static_cast<std::size_t>(type)];
    const auto found = table.find(name);
    return found == table.end() ? 0 : found->second;
}

NameId EntitySystem::getId(RequestType type, const std::string& name) {
    auto [found, inserted] = nameIds[static_cast<std::size_t>(type)].try_emplace(name, 0);
    if (inserted) {
        found->second = nextNameId++;
        globalRequests.resize(nextNameId);
    }
    return found->second;
}

Entity* EntitySystem::liveEntity(EntityId entity) const {
    return entity != 0 && entity < entities.size() ? entities[entity].get() : nullptr;
}

void EntitySystem::release(Component* component) {
    if (deliveryDepth > 0)
        pendingDeletions.push_back(component);
    else
        delete component;
}

void EntitySystem::finishDeliveries() {
    // A destructor may destroy further components; keep going until nothing is left.
    while (!pendingDeletions.empty()) {
        auto deletions = std::move(pendingDeletions);
        pendingDeletions.clear();
        for (Component* component : deletions)
            delete component;
    }
}

} // namespace Drovel
