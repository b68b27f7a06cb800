// The record every delivery carries: what happened, who sent it, its payload, and whether it was answered.
#pragma once

#include <boost/any.hpp>
#include <cstdint>
#include <functional>

namespace Drovel {

class Component;

// Plain is what components send; the other two come only from the entity system's notifications.
enum class MessageType : std::uint32_t { ComponentAdded = 0, ComponentRemoved = 1, Plain = 2 };

struct Message {
    // A question carries the int 0 unless it needs an argument, hence the default payload.
    Message(MessageType type = MessageType::Plain, Component* sender = nullptr, boost::any payload = 0)
        : type(type), sender(sender), payload(std::move(payload)) {}

    // Answers the message: the payload becomes the answer and the delivery stops after this handler.
    void handle(boost::any value) {
        payload = std::move(value);
        handled = true;
    }

    MessageType type;
    // After an answered delivery this is the answering component.
    Component* sender;
    boost::any payload;
    bool handled = false;
};

using RequestHandler = std::function<void(Message&)>;

} // namespace Drovel
