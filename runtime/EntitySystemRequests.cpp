// Requests, deliveries and freezing. Entities and components are in EntitySystem.cpp.
#include "runtime/DeliveryScope.hpp"
#include "runtime/EntitySystem.hpp"

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace Drovel {

namespace {

// Checked at registration, so that deliver, notify and announceExisting can call a handler without
// testing it first.
void requireHandler(const RequestEntry& entry, const RequestId& request) {
    if (!entry.handler)
        throw std::runtime_error("Can't register a request without a handler for \"" + request.name + "\"");
}

} // namespace

// Moves the entry into the given queue only when the name is frozen. On a false result the entry
// is untouched, so the caller can go on and insert it. The pointer to member lets the global and
// local registrations and removals share this one test.
bool EntitySystem::deferIfFrozen(NameId name, std::deque<FrozenRequest::Registration> FrozenRequest::*queue,
                                 const RequestId& request, RequestEntry&& entry) {
    FrozenRequest* state = findFrozen(name);
    if (!state || !state->frozen)
        return false;
    (state->*queue).emplace_back(request, std::move(entry));
    deferredWork = true;
    return true;
}

// Both checks come before getId, so a refused request creates no name id. When the name is frozen,
// nothing but the queueing happens here: replay calls this method again after the thaw, and the
// bookkeeping and announcements run then.
void EntitySystem::registerGlobalRequest(const RequestId& request, RequestEntry entry) {
    Component* component = entry.component;
    if (!isValidComponent(component))
        throw std::runtime_error("Can't register a request from an invalid component");
    requireHandler(entry, request);
    const NameId name = getId(request.type, request.name);
    if (deferIfFrozen(name, &FrozenRequest::globalRegistrations, request, std::move(entry)))
        return;
    const bool required = entry.required;
    // Copied before the insert below consumes the entry. Message requests announce nothing, so
    // they carry an empty handler instead of paying for the copy.
    RequestHandler handler = request.type == RequestType::ComponentName ? entry.handler : RequestHandler{};
    globalRequests[name].insert(std::move(entry));
    // finalizeEntity checks the recorded names once and destroys the entity if one has no
    // component list. A requirement registered after finalization is therefore not recorded. The
    // owner is live here, as isValidComponent has shown.
    if (required && !liveEntity(component->owner)->finalized)
        requiredComponents[component->owner].push_back(request.name);
    // One record per registration, duplicates included. removeGlobalEntries walks these records to
    // find the lists that hold the component, instead of searching every list.
    componentRequests[component->id].push_back(request);
    // Comes last because the handler may destroy the component. The entry is already in the list,
    // so a component that the handler attaches to a new entity is reported through notify.
    if (request.type == RequestType::ComponentName)
        announceExisting(component, handler, request.name, 0);
}

void EntitySystem::registerLocalRequest(const RequestId& request, RequestEntry entry) {
    Component* component = entry.component;
    requireHandler(entry, request);
    const NameId name = getId(request.type, request.name);
    // Queued before the owner is looked at, so an unattached component is not refused while the
    // name is frozen; replay skips it if it still has no live entity.
    if (deferIfFrozen(name, &FrozenRequest::localRegistrations, request, std::move(entry)))
        return;
    Entity* entity = component ? liveEntity(component->owner) : nullptr;
    if (!entity)
        throw std::runtime_error(
            "Can't register a local request from a component that isn't attached to an entity");
    const EntityId owner = component->owner;
    const bool required = entry.required;
    RequestHandler handler = request.type == RequestType::ComponentName ? entry.handler : RequestHandler{};
    entity->localRequests[name].insert(std::move(entry));
    if (required && !entity->finalized)
        requiredComponents[owner].push_back(request.name);
    if (request.type == RequestType::ComponentName)
        announceExisting(component, handler, request.name, owner);
}

void EntitySystem::removeGlobalRequest(const RequestId& request, const RequestEntry& entry) {
    Component* component = entry.component;
    if (!isValidComponent(component))
        throw std::runtime_error("Can't remove a request from an invalid component");
    const NameId name = getId(request.type, request.name);
    // Removal matches on the component alone, so the queued entry carries an empty handler.
    if (deferIfFrozen(name, &FrozenRequest::globalRemovals, request,
                      RequestEntry{component, {}, entry.required, entry.priority}))
        return;
    const std::size_t removed = globalRequests[name].removeAll(component);
    if (removed == 0)
        return;
    if (request.type == RequestType::MessageName)
        if (HandlerList* local = findLocalList(component->owner, name))
            local->removeAll(component);
    const auto recorded = componentRequests.find(component->id);
    if (recorded == componentRequests.end())
        return;
    // Keeps the records in step with the list: a component that registered the same name twice has
    // two records, removeAll returns 2, and two equal records are erased.
    for (std::size_t i = 0; i < removed; ++i) {
        const auto first = std::find(recorded->second.begin(), recorded->second.end(), request);
        if (first != recorded->second.end())
            recorded->second.erase(first);
    }
}

void EntitySystem::removeLocalRequest(const RequestId& request, const RequestEntry& entry) {
    Component* component = entry.component;
    if (!isValidComponent(component))
        throw std::runtime_error("Can't remove a request from an invalid component");
    const NameId name = getId(request.type, request.name);
    if (deferIfFrozen(name, &FrozenRequest::localRemovals, request,
                      RequestEntry{component, {}, entry.required, entry.priority}))
        return;
    if (HandlerList* local = findLocalList(component->owner, name))
        local->removeAll(component);
}

// Applies to both the owner's local entries and the global ones under this name. A name without
// entries of this component is no error.
void EntitySystem::changeRequestPriority(Component* component, NameId name, std::int32_t priority) {
    if (FrozenRequest* state = findFrozen(name); state && state->frozen) {
        state->priorityChanges.emplace_back(component, name, priority);
        deferredWork = true;
        return;
    }
    if (!component)
        return;
    if (HandlerList* local = findLocalList(component->owner, name))
        local->changePriority(component, priority);
    // The id comes from the caller, so it is checked against the table; slot 0 is the reserved
    // "none".
    if (name != 0 && name < globalRequests.size())
        globalRequests[name].changePriority(component, priority);
}

void EntitySystem::sendGlobalMessage(NameId name, Message& message) {
    // A null sender is accepted, which is how the overload taking a name and a payload sends. A
    // sender that is set must be attached to a live entity.
    if (message.sender && !isValidComponent(message.sender))
        throw std::runtime_error("Invalid sender for global message");
    if (name == 0 || name >= globalRequests.size())
        return;
    deliver(globalRequests[name].snapshot(), message);
}

void EntitySystem::sendLocalMessage(EntityId entity, NameId name, Message& message) {
    if (!liveEntity(entity))
        throw std::runtime_error("Can't send a message to a non-existant entity");
    // An entity without a list for this name leaves the message unanswered and unchanged; only a
    // dead entity is an error.
    if (HandlerList* local = findLocalList(entity, name))
        deliver(local->snapshot(), message);
}

void EntitySystem::sendGlobalMessage(const std::string& name, boost::any payload) {
    Message message(MessageType::Plain, nullptr, std::move(payload));
    // getId gives an unknown name an id and an empty list, so sending before anyone has registered
    // is harmless to the lookup and reaches no handler.
    sendGlobalMessage(getId(RequestType::MessageName, name), message);
}

void EntitySystem::sendLocalMessage(EntityId entity, const std::string& name, boost::any payload) {
    Message message(MessageType::Plain, nullptr, std::move(payload));
    sendLocalMessage(entity, getId(RequestType::MessageName, name), message);
}

// Calls the handlers in list order and stops at the first one that leaves the message handled.
// Later entries never see an answered message.
void EntitySystem::deliver(HandlerList::Snapshot entries, Message& message) {
    if (!entries)
        return;
    // The snapshot is the list as it stood when the delivery began; edits made by handlers go to a copy.
    DeliveryScope scope(*this);
    // Read after the scope has raised the delivery depth, because destroyComponent counts only
    // while that depth is above zero. If the counter is 5 here and a handler destroys a component,
    // it becomes 6, and from then on each remaining entry has its destroyed flag checked.
    const std::uint64_t destructionsBefore = destructionsDuringDelivery;
    const RequestHandler* handlers = entries->handlers.data();
    Component* const* components = entries->components.data();
    const std::size_t count = entries->size();
    for (std::size_t i = 0; i < count; ++i) {
        // Reading the component costs a cache miss per handler, so only look once something was destroyed.
        if (destructionsDuringDelivery != destructionsBefore && components[i] && components[i]->destroyed)
            continue;
        handlers[i](message);
        if (message.handled) {
            message.sender = components[i];
            return;
        }
    }
}

// Tells the global requests for a component name first, then those local to the entity. All
// handlers share one message, so a change made by one is visible to the next.
void EntitySystem::notify(EntityId entityId, Component* component, MessageType type, NameId name) {
    Message message(type, component, nullptr);
    DeliveryScope scope(*this);
    const std::uint64_t destructionsBefore = destructionsDuringDelivery;
    const auto callAll = [&](const HandlerList::Entries& entries, const Component* skipped) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            Component* requester = entries.components[i];
            if (skipped && requester == skipped)
                continue;
            if (destructionsDuringDelivery != destructionsBefore && requester && requester->destroyed)
                continue;
            entries.handlers[i](message);
        }
    };
    // Every entry is called, answered or not: a notice is not a question. Global entries skip the
    // component the notice is about; local ones do not.
    if (const HandlerList::Snapshot global = globalRequests[name].snapshot())
        callAll(*global, component);
    // Looked up only now, as a global handler may have destroyed the entity.
    if (HandlerList* localList = findLocalList(entityId, name))
        if (const HandlerList::Snapshot local = localList->snapshot())
            callAll(*local, nullptr);
}

// Brings a new requester up to date by calling its handler once for each matching component that
// is already attached, as if it had just been added. The requester's own component is left out.
void EntitySystem::announceExisting(Component* requester, const RequestHandler& handler,
                                    const std::string& name, EntityId onlyEntity) {
    Message message(MessageType::ComponentAdded, nullptr, nullptr);
    // Keeps components destroyed by the handler in memory until the walk ends, so the flags of the
    // requester and of the copied pointers can still be read.
    DeliveryScope scope(*this);
    // With onlyEntity 5 the range is 5 to 6, so one entity is visited. With 0 it runs from 1 to
    // the table size taken here, so entities created by the handler are not visited.
    const EntityId first = onlyEntity ? onlyEntity : 1;
    const EntityId last = onlyEntity ? onlyEntity + 1 : static_cast<EntityId>(entities.size());
    for (EntityId id = first; id < last && id < entities.size(); ++id) {
        const Entity* entity = liveEntity(id);
        const Entity::ComponentList* list = entity ? entity->find(name) : nullptr;
        if (!list)
            continue;
        // A copy: the handler may attach or destroy components.
        const Entity::ComponentList matches = *list;
        for (Component* component : matches) {
            if (requester->destroyed)
                return;
            // Looked at afresh for each component, since an earlier call of the handler may have
            // destroyed or detached it.
            if (component->destroyed || !isValidComponent(component) || component->id == requester->id)
                continue;
            message.sender = component;
            handler(message);
            // The message is reused, so an answer to one notice must not show up in the next.
            message.handled = false;
        }
    }
}

void EntitySystem::removeGlobalEntries(Component* component) {
    const auto recorded = componentRequests.find(component->id);
    if (recorded == componentRequests.end())
        return;
    // A name recorded twice is harmless: the first pass removes all of the component's entries and
    // the second finds none.
    for (const RequestId& request : recorded->second) {
        const NameId name = findId(request.type, request.name);
        if (name != 0)
            globalRequests[name].removeAll(component);
    }
    componentRequests.erase(recorded);
}

// Local requests have no record per component, so every local list of the entity is swept. Emptied
// lists stay in the map.
void EntitySystem::removeLocalEntries(Entity& entity, const Component* component) {
    for (auto& [name, list] : entity.localRequests)
        list.removeAll(component);
}

// Null for a dead entity as well as for a name without local requests. The pointer lasts only as
// long as the entity, so callers take a snapshot before running handlers.
HandlerList* EntitySystem::findLocalList(EntityId entityId, NameId name) const {
    Entity* entity = liveEntity(entityId);
    if (!entity)
        return nullptr;
    const auto found = entity->localRequests.find(name);
    return found == entity->localRequests.end() ? nullptr : &found->second;
}

// Creates the state on first use. Slots stay after a thaw and hold the state by pointer, so the
// reference remains valid when the table grows and after the table lock is released.
FrozenRequest& EntitySystem::frozenRequest(NameId name) {
    std::unique_lock guard(frozenTableLock, std::defer_lock);
    if (threadSafe)
        guard.lock();
    auto& slot = frozen[name];
    if (!slot)
        slot = std::make_unique<FrozenRequest>();
    return *slot;
}

FrozenRequest* EntitySystem::findFrozen(NameId name) const {
    // Deferred, so without thread-safe mode the mutex is never touched; the guard's destructor
    // unlocks only what it has locked.
    std::unique_lock guard(frozenTableLock, std::defer_lock);
    if (threadSafe)
        guard.lock();
    if (frozen.empty())
        return nullptr;
    const auto found = frozen.find(name);
    return found == frozen.end() ? nullptr : found->second.get();
}

// Runs before a component is released: a queue still naming it would later hand replay a pointer
// to deleted memory. Every name is searched, as the component may have queued work under several.
void EntitySystem::purgeQueued(const Component* component) {
    std::unique_lock guard(frozenTableLock, std::defer_lock);
    if (threadSafe)
        guard.lock();
    for (auto& [name, state] : frozen) {
        const auto isOf = [component](const auto& queued) {
            return queued.second.component == component;
        };
        std::erase_if(state->localRegistrations, isOf);
        std::erase_if(state->globalRegistrations, isOf);
        std::erase_if(state->localRemovals, isOf);
        std::erase_if(state->globalRemovals, isOf);
        std::erase_if(state->priorityChanges,
                      [component](const auto& change) { return std::get<0>(change) == component; });
    }
    std::erase(pendingComponentDestructions, component);
}

void EntitySystem::freeze(NameId name) {
    FrozenRequest& state = frozenRequest(name);
    // The holder can be compared before taking the lock, since only this thread ever stores its
    // own id there.
    if (threadSafe) {
        // The lock is not recursive: freezing twice from one thread would wait for ever.
        if (state.holder.load() == std::this_thread::get_id())
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                                    "freeze of a request this thread has frozen already");
        // Waits here while another thread has the name frozen. The table lock must already be free
        // at this point, because that thread's unfreeze needs it in findFrozen before it can
        // release this one.
        state.lock.lock();
        state.holder = std::this_thread::get_id();
        ++frozenDepth;
        state.frozen = true;
        return;
    }
    // Without thread-safe mode a repeated freeze does nothing, so frozenDepth counts frozen names,
    // not calls: freezing 7, 7 and 9 gives 2, and one unfreeze thaws 7.
    if (state.frozen)
        return;
    ++frozenDepth;
    state.frozen = true;
}

void EntitySystem::unfreeze(NameId name) {
    FrozenRequest* state = findFrozen(name);
    if (!state || !state->frozen)
        throw std::runtime_error("Tried to unfreeze a request that wasn't frozen!");
    // Must come before the Release object exists, as its destructor unlocks and a mutex may be
    // unlocked only by the thread that locked it.
    if (threadSafe && state->holder.load() != std::this_thread::get_id())
        throw std::system_error(std::make_error_code(std::errc::operation_not_permitted),
                                "unfreeze of a request frozen by another thread");
    // Releases the lock however the replay ends, so that a throwing handler cannot leave it held.
    struct Release {
        FrozenRequest& state;
        bool threadSafe;
        ~Release() {
            if (threadSafe) {
                state.holder = std::thread::id{};
                state.lock.unlock();
            }
        }
    } release{*state, threadSafe};

    if (frozenDepth > 0)
        --frozenDepth;
    // Cleared before the replay, which goes through the ordinary request methods: with the flag
    // still set, they would put each operation straight back into its queue.
    state->frozen = false;
    replay(*state);

    // Destructions wait for the last frozen name. With 4 and 9 frozen, thawing 4 leaves the depth
    // at 1 and they stay queued; thawing 9 brings it to 0 and they run.
    if (frozenDepth == 0 && deferredWork) {
        deferredWork = false;
        // The lists must be emptied before the loops, since destroyComponent returns at once for a
        // component it still finds queued.
        const auto components = std::move(pendingComponentDestructions);
        const auto pendingEntities = std::move(pendingEntityDestructions);
        pendingComponentDestructions.clear();
        pendingEntityDestructions.clear();
        // Components go before entities. A queued component is already marked destroyed and
        // destroyEntity passes over those, so in the reverse order it would lose its entity first
        // and be deleted without a removal notice.
        for (Component* component : components)
            destroyComponent(component);
        for (EntityId entity : pendingEntities)
            // It may have gone already, through a destruction of its own while the work was replayed.
            if (liveEntity(entity))
                destroyEntity(entity);
    }
}

void EntitySystem::replay(FrozenRequest& state) {
    // Taken out first: a replayed handler may freeze this name again and queue afresh.
    const auto localRegistrations = std::move(state.localRegistrations);
    const auto globalRegistrations = std::move(state.globalRegistrations);
    const auto priorityChanges = std::move(state.priorityChanges);
    const auto localRemovals = std::move(state.localRemovals);
    const auto globalRemovals = std::move(state.globalRemovals);
    // A moved-from container has unspecified contents, so each queue is emptied explicitly.
    state.localRegistrations.clear();
    state.globalRegistrations.clear();
    state.priorityChanges.clear();
    state.localRemovals.clear();
    state.globalRemovals.clear();

    // A component detached while its work waited has no entity left to register with; the detach
    // would have dropped the requests anyway.
    for (const auto& [request, entry] : localRegistrations)
        if (entry.component && liveEntity(entry.component->owner))
            registerLocalRequest(request, entry);
    // The register and remove methods throw for an invalid component, which would cut the replay
    // short, so such entries are passed over.
    for (const auto& [request, entry] : globalRegistrations)
        if (isValidComponent(entry.component))
            registerGlobalRequest(request, entry);
    // Follows the registrations so that it reaches entries queued in the same freeze: one
    // registered at priority 0 and then changed to 10 is inserted first and moved afterwards.
    for (const auto& [component, name, priority] : priorityChanges)
        changeRequestPriority(component, name, priority);
    // Operations replay by kind, not in the order they were called. With removals last, a removal
    // also takes out registrations queued during the same freeze.
    for (const auto& [request, entry] : localRemovals)
        if (isValidComponent(entry.component))
            removeLocalRequest(request, entry);
    for (const auto& [request, entry] : globalRemovals)
        if (isValidComponent(entry.component))
            removeGlobalRequest(request, entry);
}

bool EntitySystem::isFrozen(NameId name) const {
    const FrozenRequest* state = findFrozen(name);
    // Finding a slot is not enough, as it outlives the thaw; the flag tells whether the name is
    // frozen now.
    return state && state->frozen;
}

bool EntitySystem::isFrozen() const {
    return frozenDepth > 0;
}

} // namespace Drovel
