/*
 * Connects a component to its entity system: through it the component registers handlers, sends
 * messages and ends its own life. The send and ask overloads come down to two calls, one global
 * and one to a single entity, with owner as that entity in the local forms. String names are
 * turned into ids first, and a bare payload is wrapped in a Plain message with this component as
 * sender. The request and message methods use entitySystem without a test, so it must be set
 * before they are called.
 */
#include "runtime/Component.hpp"

#include "runtime/EntitySystem.hpp"

#include <ostream>

namespace Drovel {

// The parameter hides the member of the same name and has been moved from, so code added to the
// body must use this->name.
Component::Component(std::string name) : name(std::move(name)) {}

Component::~Component() = default;

void Component::onAttached() {}

namespace {

// The public request methods differ only in what they pass here: requestMessage() gives
// MessageName and false, requestComponent() ComponentName and false, requireComponent()
// ComponentName and true.
void registerRequest(Component* self, RequestType type, const std::string& name, RequestHandler handler,
                     bool required, bool local) {
    RequestEntry entry{self, std::move(handler), required, 0};
    RequestId request{type, name};
    if (local)
        self->entitySystem->registerLocalRequest(request, std::move(entry));
    else
        self->entitySystem->registerGlobalRequest(request, std::move(entry));
}

} // namespace

void Component::requestMessage(const std::string& name, RequestHandler handler, bool local) {
    registerRequest(this, RequestType::MessageName, name, std::move(handler), false, local);
}

void Component::requestComponent(const std::string& name, RequestHandler handler, bool local) {
    registerRequest(this, RequestType::ComponentName, name, std::move(handler), false, local);
}

void Component::requireComponent(const std::string& name, RequestHandler handler, bool local) {
    registerRequest(this, RequestType::ComponentName, name, std::move(handler), true, local);
}

// Pass the same value of local as at registration, because it decides whether the local or the
// global removal is called.
void Component::dropMessageRequest(const std::string& name, bool local) {
    const RequestId request{RequestType::MessageName, name};
    const RequestEntry entry{this, {}, false, 0};
    if (local)
        entitySystem->removeLocalRequest(request, entry);
    else
        entitySystem->removeGlobalRequest(request, entry);
}

void Component::changeRequestPriority(NameId name, std::int32_t priority) {
    entitySystem->changeRequestPriority(this, name, priority);
}

NameId Component::getMessageId(const std::string& name) {
    return entitySystem->getId(RequestType::MessageName, name);
}

// A ready-made message keeps the type and sender it came with; only the payload overloads fill in
// this component. Whatever handlers write into it is lost on return, so use askGlobal() when the
// answer matters.
void Component::sendGlobalMessage(NameId name, Message message) {
    entitySystem->sendGlobalMessage(name, message);
}

// The entity system works on this copy by reference, so handlers answer by changing it. Check
// handled in the result, since an unanswered question comes back with its own payload.
Message Component::askGlobal(NameId name, Message message) {
    entitySystem->sendGlobalMessage(name, message);
    return message;
}

void Component::sendLocalMessage(NameId name, Message message) {
    entitySystem->sendLocalMessage(owner, name, message);
}

Message Component::askLocal(NameId name, Message message) {
    entitySystem->sendLocalMessage(owner, name, message);
    return message;
}

void Component::sendMessageToEntity(EntityId entity, NameId name, Message message) {
    entitySystem->sendLocalMessage(entity, name, message);
}

Message Component::askEntity(EntityId entity, NameId name, Message message) {
    entitySystem->sendLocalMessage(entity, name, message);
    return message;
}

// A message sent without a payload still carries the int 0, the same filler that askGlobal() uses
// when given only a name.
void Component::sendGlobalMessage(NameId name) {
    Message message(MessageType::Plain, this, 0);
    entitySystem->sendGlobalMessage(name, message);
}

void Component::sendGlobalMessage(NameId name, boost::any payload) {
    Message message(MessageType::Plain, this, std::move(payload));
    entitySystem->sendGlobalMessage(name, message);
}

void Component::sendGlobalMessage(const std::string& name, boost::any payload) {
    sendGlobalMessage(getMessageId(name), std::move(payload));
}

Message Component::askGlobal(NameId name, boost::any payload) {
    Message message(MessageType::Plain, this, std::move(payload));
    entitySystem->sendGlobalMessage(name, message);
    return message;
}

Message Component::askGlobal(const std::string& name) {
    return askGlobal(getMessageId(name), boost::any(0));
}

Message Component::askGlobal(const std::string& name, boost::any payload) {
    return askGlobal(getMessageId(name), std::move(payload));
}

void Component::sendLocalMessage(NameId name, boost::any payload) {
    Message message(MessageType::Plain, this, std::move(payload));
    entitySystem->sendLocalMessage(owner, name, message);
}

void Component::sendLocalMessage(const std::string& name, boost::any payload) {
    sendLocalMessage(getMessageId(name), std::move(payload));
}

void Component::sendMessageToEntity(EntityId entity, const std::string& name, boost::any payload) {
    Message message(MessageType::Plain, this, std::move(payload));
    entitySystem->sendLocalMessage(entity, getMessageId(name), message);
}

// The new component joins the same entity as this one.
void Component::attachComponent(Component* component) {
    entitySystem->addComponent(owner, component);
}

// Treat the component as gone once this returns. Without an entity system it deletes itself, so it
// must have been created with new.
void Component::destroy() {
    // Set before the entity system is called, so that code running inside destroyComponent()
    // already sees the flag.
    destroyed = true;
    if (entitySystem)
        entitySystem->destroyComponent(this);
    else
        // Never created through an entity system, so nobody else will ever delete it.
        delete this;
}

// With id 12, name Door and owner 40 this gives: Component #12 "Door" owned by entity #40.
std::string Component::toString() const {
    return "Component #" + std::to_string(id) + " \"" + name + "\" owned by entity #" + std::to_string(owner);
}

std::ostream& operator<<(std::ostream& stream, const Component& component) {
    return stream << component.toString();
}

} // namespace Drovel
