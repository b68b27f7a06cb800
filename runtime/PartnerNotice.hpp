#pragma once
// How an actor follows a partner component (its Physical, the world's Chunk) through the entity
// system's notices, so that it never keeps a pointer to a partner that has been removed.

#include "runtime/Message.hpp"

namespace Drovel {

// Takes the reported component as `partner` when one of type T is added and forgets it when that very
// one is removed. True when a new partner was just taken, so the caller can set it up.
template <class T> bool followPartner(const Message& notice, T*& partner) {
    auto* reported = dynamic_cast<T*>(notice.sender);
    if (notice.type == MessageType::ComponentRemoved) {
        if (reported != nullptr && reported == partner) {
            partner = nullptr;
        }
        return false;
    }
    if (notice.type != MessageType::ComponentAdded || reported == nullptr) {
        return false;
    }
    partner = reported;
    return true;
}

} // namespace Drovel
