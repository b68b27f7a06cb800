#pragma once
// One message as the components that send and hear it agree on it: its registered name and the type
// of its payload, in one place, so that a sender and a handler cannot disagree on either. A descriptor
// is a constant; `payloadOf` reads a delivered message's payload as the descriptor's type (and throws
// boost::bad_any_cast, as any_cast does, when a sender put something else in it).

#include "runtime/Message.hpp"

#include <boost/any.hpp>

namespace Drovel {

template <class Payload> struct MessageDescriptor {
    using PayloadType = Payload;
    const char* name;
};

template <class Payload>
[[nodiscard]] const Payload& payloadOf(const MessageDescriptor<Payload>& /*descriptor*/,
                                       const Message& message) {
    return boost::any_cast<const Payload&>(message.payload);
}

} // namespace Drovel
