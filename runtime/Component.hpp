// Base of every component kind: the identity the entity system gives it, the attach hook, and the
// operations through which a component registers requests and sends messages.
#pragma once

#include "runtime/Message.hpp"
#include "runtime/Types.hpp"

#include <boost/any.hpp>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace Drovel {

class EntitySystem;

class Component {
public:
    explicit Component(std::string name);
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // Runs right after EntitySystem::addComponent attached this component, before anyone is notified;
    // component kinds register their requests here.
    virtual void onAttached();

    // Requests. Global ones need a valid (attached) component; local ones need a live owner.
    void requestMessage(const std::string& name, RequestHandler handler, bool local = false);
    void requestComponent(const std::string& name, RequestHandler handler, bool local = false);
    void requireComponent(const std::string& name, RequestHandler handler, bool local = false);
    void dropMessageRequest(const std::string& name, bool local = false);
    void changeRequestPriority(NameId name, std::int32_t priority);
    NameId getMessageId(const std::string& name);

    // Each takes the message by value, so the caller's message is never changed by a delivery.
    void sendGlobalMessage(NameId name, Message message);
    [[nodiscard]] Message askGlobal(NameId name, Message message);
    void sendLocalMessage(NameId name, Message message);
    [[nodiscard]] Message askLocal(NameId name, Message message);
    void sendMessageToEntity(EntityId entity, NameId name, Message message);
    [[nodiscard]] Message askEntity(EntityId entity, NameId name, Message message);

    // Convenience forms: a Plain message with this component as sender; no payload means the int 0.
    void sendGlobalMessage(NameId name);
    void sendGlobalMessage(NameId name, boost::any payload);
    void sendGlobalMessage(const std::string& name, boost::any payload);
    [[nodiscard]] Message askGlobal(NameId name, boost::any payload);
    [[nodiscard]] Message askGlobal(const std::string& name);
    [[nodiscard]] Message askGlobal(const std::string& name, boost::any payload);
    void sendLocalMessage(NameId name, boost::any payload);
    void sendLocalMessage(const std::string& name, boost::any payload);
    void sendMessageToEntity(EntityId entity, const std::string& name, boost::any payload);

    // Attaches another component to this component's entity.
    void attachComponent(Component* component);
    // Hands this component to the entity system for deletion; do not touch it afterwards.
    void destroy();

    // "Component #<id> \"<name>\" owned by entity #<owner>"
    [[nodiscard]] std::string toString() const;

    // The entity it is attached to; 0 while unattached.
    EntityId owner = 0;
    // Set by EntitySystem::createComponent (or on attachment, for a component constructed directly).
    EntitySystem* entitySystem = nullptr;
    ComponentId id = 0;
    // The registered component name, fixed at construction.
    const std::string name;
    // Set when its destruction begins. A delivery running at that moment skips it from then on.
    bool destroyed = false;
};

std::ostream& operator<<(std::ostream& stream, const Component& component);

} // namespace Drovel
