// The one entity system of the process: numbers entities, creates components by registered name, keeps
// entity templates, attaches and destroys components, and delivers named messages and component notices
// to the requests components registered. Every failure throws std::runtime_error with a fixed text.
//
// Main thread only. The thread-safe mode adds a per-request lock that freeze takes and unfreeze releases.
#pragma once

#include "runtime/Component.hpp"
#include "runtime/Entity.hpp"
#include "runtime/FrozenRequest.hpp"
#include "runtime/HandlerList.hpp"
#include "runtime/Message.hpp"
#include "runtime/RequestEntry.hpp"
#include "runtime/Types.hpp"

#include <atomic>
#include <boost/any.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Drovel {

using ComponentFactory = std::function<Component*()>;

class EntitySystem final {
public:
    explicit EntitySystem(bool threadSafe = false);
    // Destroys every live entity (sending the removal notices), then releases the tables.
    ~EntitySystem();
    EntitySystem(const EntitySystem&) = delete;
    EntitySystem& operator=(const EntitySystem&) = delete;

    // Component kinds and templates.
    void registerComponent(const std::string& name, ComponentFactory factory);
    void registerTemplate(const std::string& name, const std::vector<std::string>& components);
    // A new, unattached component that belongs to the caller until it is attached.
    Component* createComponent(const std::string& name);

    // Entities and components.
    EntityId createEntity();
    // 0 when the new entity did not survive finalization.
    EntityId instantiateTemplate(const std::string& name);
    // False when a required component was missing; the entity is destroyed then.
    bool finalizeEntity(EntityId entity);
    // While any request is frozen, destructions only queue; they run when the last freeze ends.
    void destroyEntity(EntityId entity);
    // Runs the component's onAttached, then notifies the requests for its name.
    void addComponent(EntityId entity, Component* component);
    void addComponent(EntityId entity, const std::string& name);
    // Detaches without deleting; the component may be attached again.
    void removeComponent(EntityId entity, Component* component);
    // Called from a handler, the deletion itself waits until the outermost delivery is over.
    void destroyComponent(Component* component);
    // Every attached component when the name is empty.
    [[nodiscard]] std::vector<Component*> getEntityComponents(EntityId entity,
                                                              const std::string& name = "") const;
    [[nodiscard]] bool isValid(EntityId entity) const;
    [[nodiscard]] std::uint32_t getEntityCount() const { return entityCount; }
    // True when the component is attached to a live entity of this system with its identity set.
    [[nodiscard]] bool isValidComponent(const Component* component) const;

    // Request names: findId never creates an id, getId creates one on first use.
    [[nodiscard]] NameId findId(RequestType type, const std::string& name) const;
    NameId getId(RequestType type, const std::string& name);

    // Requests.
    void registerGlobalRequest(const RequestId& request, RequestEntry entry);
    void registerLocalRequest(const RequestId& request, RequestEntry entry);
    void removeGlobalRequest(const RequestId& request, const RequestEntry& entry);
    void removeLocalRequest(const RequestId& request, const RequestEntry& entry);
    void changeRequestPriority(Component* component, NameId name, std::int32_t priority);

    // Messages; the message is updated in place (answer, answering sender).
    void sendGlobalMessage(NameId name, Message& message);
    void sendLocalMessage(EntityId entity, NameId name, Message& message);
    void sendGlobalMessage(const std::string& name, boost::any payload);
    void sendLocalMessage(EntityId entity, const std::string& name, boost::any payload);

    // Freezing a request name defers every change to its requests, and every destruction, until unfreeze.
    void freeze(NameId name);
    void unfreeze(NameId name);
    [[nodiscard]] bool isFrozen(NameId name) const;
    [[nodiscard]] bool isFrozen() const;

private:
    friend class DeliveryScope;

    [[nodiscard]] Entity* liveEntity(EntityId entity) const;
    FrozenRequest& frozenRequest(NameId name);
    // True when the name is frozen and the operation was queued for the thaw instead.
    bool deferIfFrozen(NameId name, std::deque<FrozenRequest::Registration> FrozenRequest::*queue,
                       const RequestId& request, RequestEntry&& entry);
    [[nodiscard]] FrozenRequest* findFrozen(NameId name) const;
    [[nodiscard]] HandlerList* findLocalList(EntityId entity, NameId name) const;
    void deliver(HandlerList::Snapshot entries, Message& message);
    void notify(EntityId entity, Component* component, MessageType type, NameId name);
    void announceExisting(Component* requester, const RequestHandler& handler, const std::string& name,
                          EntityId onlyEntity);
    void removeGlobalEntries(Component* component);
    void removeLocalEntries(Entity& entity, const Component* component);
    void purgeQueued(const Component* component);
    // Deletes now, or after the outermost running delivery when one still holds the component's entries.
    void release(Component* component);
    void replay(FrozenRequest& request);
    void finishDeliveries();

    std::unordered_map<NameId, std::unique_ptr<FrozenRequest>> frozen;
    std::vector<Component*> pendingComponentDestructions;
    std::vector<EntityId> pendingEntityDestructions;
    bool deferredWork = false;
    std::uint32_t nextComponentId = 1;
    NameId nextNameId = 1;
    EntityId nextEntityId = 1;
    std::unordered_map<std::string, NameId> nameIds[2];
    std::unordered_map<std::string, ComponentFactory> factories;
    std::unordered_map<std::string, std::vector<std::string>> templates;
    std::unordered_map<EntityId, std::vector<std::string>> requiredComponents;
    // Indexed by NameId: ids are dense, so the hot path needs no hashing.
    std::vector<HandlerList> globalRequests;
    std::unordered_map<ComponentId, std::vector<RequestId>> componentRequests;
    // Indexed by EntityId; a slot is null once its entity is destroyed and is never reused.
    std::vector<std::unique_ptr<Entity>> entities;
    const bool threadSafe;
    // Atomic because in thread-safe mode several threads freeze and thaw.
    std::atomic<std::int32_t> frozenDepth = 0;
    std::uint32_t entityCount = 0;

    // A handler may destroy components whose entries a running delivery still holds; their deletion
    // waits until the outermost delivery is over, and the delivery skips them.
    std::uint32_t deliveryDepth = 0;
    std::uint64_t destructionsDuringDelivery = 0;
    std::vector<Component*> pendingDeletions;
    // Guards the freeze table in thread-safe mode, where several threads may freeze at once.
    mutable std::mutex frozenTableLock;
};

} // namespace Drovel
